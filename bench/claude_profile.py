#!/usr/bin/env python3
"""Builds a synthetic official Claude profile for the history import benchmark.

    bench/claude_profile.py HOME [--sessions N] [--seed S] [--scale F]

Under HOME it writes what Claude Desktop and Claude Code keep:
  Library/Application Support/Claude/claude-code-sessions/<account>/<org>/local_<id>.json
  .claude/projects/<project dir>/<id>.jsonl   (and <id>/ companion directories)

Session records look like Claude Desktop's (about 700 bytes each, modification
times spread over a year). Transcripts have mixed sizes: most a few KiB, some
hundreds of KiB, a few MiB, and a handful of tens of MiB (--scale multiplies
every size). One session in five has a companion directory of 1 to 6 files;
one in ten names an earlier transcript; one in a hundred keeps its main
transcript in another project than its working directory gives; one in two
hundred is remote and one in two hundred has no transcript left, so both stay
behind. Prints the number of files and bytes written.
"""
import argparse
import json
import os
import random
import uuid

BLOCK = b"".join(
    json.dumps({"type": "assistant", "message": {"role": "assistant", "content": [
        {"type": "text", "text": "line %d of a synthetic transcript " % i + "x" * (i % 200)}]}},
        separators=(",", ":")).encode() + b"\n"
    for i in range(4000))


def project_dir(cwd):
    return "".join(c if c.isascii() and c.isalnum() else "-" for c in cwd)


def write_bytes(path, size, salt):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    head = ("{\"sessionId\":\"%s\"}\n" % salt).encode()
    with open(path, "wb") as f:
        f.write(head[:size])
        left = size - min(size, len(head))
        while left > 0:
            chunk = BLOCK[: min(left, len(BLOCK))]
            f.write(chunk)
            left -= len(chunk)
    return size


def transcript_size(rng, scale):
    r = rng.random()
    if r < 0.85:
        size = rng.randint(1 << 10, 32 << 10)
    elif r < 0.99:
        size = rng.randint(32 << 10, 256 << 10)
    elif r < 0.999:
        size = rng.randint(1 << 20, 4 << 20)
    else:
        size = rng.randint(10 << 20, 40 << 20)
    return max(1, int(size * scale))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("--sessions", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    uid = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))

    account, org = uid(), uid()
    sessions_dir = os.path.join(args.home, "Library", "Application Support", "Claude",
                                "claude-code-sessions", account, org)
    projects = os.path.join(args.home, ".claude", "projects")
    os.makedirs(sessions_dir, exist_ok=True)
    cwds = ["/Users/ann/work/project-%03d" % i for i in range(200)] + ["/Users/ann/café/notes"]

    files = 0
    total = 0
    now = 1_750_000_000
    for n in range(args.sessions):
        sid, cli = uid(), uid()
        cwd = rng.choice(cwds)
        project = project_dir(cwd)
        record = {
            "sessionId": "local_" + sid,
            "cliSessionId": cli,
            "cwd": cwd,
            "title": "Session %d about %s" % (n, os.path.basename(cwd)),
            "model": "claude-opus-4-1",
            "createdAt": (now - rng.randint(0, 365 * 86400)) * 1000,
            "lastActivityAt": now * 1000,
            "isArchived": rng.random() < 0.1,
            "permissionMode": "default",
            "homeTenancy": {"accountId": account, "orgId": org},
            "indexedAt": now * 1000,
            "transcriptModelStates": {cli: {"model": "claude-opus-4-1", "tokens": rng.randint(100, 90000)}},
            "enabledMcpTools": {"filesystem": True},
        }
        kind = rng.random()
        if kind < 0.005:
            record["sshConfig"] = {"host": "build.example", "user": "ann"}
        if rng.random() < 0.1:
            prior = uid()
            record["priorCliSessionIds"] = [prior]
            total += write_bytes(os.path.join(projects, project, prior + ".jsonl"),
                                 transcript_size(rng, args.scale), prior)
            files += 1
        if not (0.005 <= kind < 0.01):  # else: the transcript is gone
            where = project_dir(rng.choice(cwds)) if rng.random() < 0.01 else project
            total += write_bytes(os.path.join(projects, where, cli + ".jsonl"),
                                 transcript_size(rng, args.scale), cli)
            files += 1
            if rng.random() < 0.2:
                companion = os.path.join(projects, where, cli)
                for k in range(rng.randint(1, 6)):
                    sub = "subagents/agent-%d.jsonl" % k if k % 2 == 0 else "tool-results/result-%d.txt" % k
                    total += write_bytes(os.path.join(companion, sub),
                                         max(1, int(rng.randint(1 << 10, 64 << 10) * args.scale)), cli)
                    files += 1
        path = os.path.join(sessions_dir, "local_%s.json" % sid)
        with open(path, "w") as f:
            json.dump(record, f, indent=2)
        total += os.path.getsize(path)
        files += 1
        mtime = now - rng.randint(0, 365 * 86400)
        os.utime(path, (mtime, mtime))
    print("files=%d bytes=%d" % (files, total))


if __name__ == "__main__":
    main()
