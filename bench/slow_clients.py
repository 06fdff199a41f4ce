#!/usr/bin/env python3
"""Slow clients for the wizard load benchmark.

Opens N connections to HOST:PORT and sends a valid page request on each, one
byte per INTERVAL seconds, until the server closes the connection or LIMIT
seconds pass. Prints one summary line: how many were cut, and after how many
seconds (from the first byte) and how many bytes.

    slow_clients.py HOST:PORT [N=50] [INTERVAL=1.0] [LIMIT=20]
"""
import asyncio
import statistics
import sys
import time


async def slow_client(host, port, request, interval, limit):
    reader, writer = await asyncio.open_connection(host, port)
    start = time.monotonic()
    sent = 0
    try:
        while time.monotonic() - start < limit and sent < len(request):
            writer.write(request[sent:sent + 1])
            await writer.drain()
            sent += 1
            try:
                data = await asyncio.wait_for(reader.read(4096), timeout=interval)
            except asyncio.TimeoutError:
                continue
            # End of stream: the server cut the connection (any reply would be data).
            return ("cut" if not data else "answered", time.monotonic() - start, sent)
    except (ConnectionResetError, BrokenPipeError):
        return ("cut", time.monotonic() - start, sent)
    finally:
        writer.close()
    return ("not cut", time.monotonic() - start, sent)


async def main():
    host, port = sys.argv[1].rsplit(":", 1)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    limit = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
    request = f"GET / HTTP/1.1\r\nHost: {host}:{port}\r\nUser-Agent: slow-client\r\n\r\n".encode()
    results = await asyncio.gather(*(slow_client(host, int(port), request, interval, limit) for _ in range(count)))
    cut = [r for r in results if r[0] == "cut"]
    other = [r[0] for r in results if r[0] != "cut"]
    if cut:
        times = sorted(r[1] for r in cut)
        sent = sorted(r[2] for r in cut)
        print(f"slow clients: {len(cut)}/{count} cut; seconds to cut min {times[0]:.2f} "
              f"median {statistics.median(times):.2f} max {times[-1]:.2f}; "
              f"bytes sent {sent[0]}..{sent[-1]} of {len(request)}; others: {other or 'none'}")
    else:
        print(f"slow clients: none of {count} cut; outcomes {other}")


asyncio.run(main())
