// The setup page in a real browser: headless Chromium against a real
// `velnor setup` process, which talks to the service stand-in.
//
// Environment: VELNOR_BINARY, VELNOR_STANDIN (the two programs of a test build),
// VELNOR_ARTIFACTS (where screenshots go), VELNOR_KEY_PREFIX (the build's key prefix).

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, existsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const binary = process.env.VELNOR_BINARY;
const standinProgram = process.env.VELNOR_STANDIN;
const artifacts = process.env.VELNOR_ARTIFACTS;
const prefix = process.env.VELNOR_KEY_PREFIX ?? "vn-";
const standinPort = 47611; // the test build's first candidate address
const key = `${prefix}browser-test-key`;
// The stand-in holds its replies to this key (a wrong one) for `slowReplyMs`:
// a slow service whose answer is a failure.
const slowKey = `${prefix}slow-service-key`;
const slowReplyMs = 4000;
// A laptop's browser window: the status line starts below the fold.
const viewport = { width: 1366, height: 657 };

// A catalogue with markup in its names: the page must show it as text.
const catalogue = {
  data: [
    { id: "gpt-5", display_name: "GPT-5 <b>bold</b>" },
    { id: "claude-sonnet-4-5", display_name: "Claude Sonnet 4.5" },
    { id: "gpt-x-raw", display_name: "" },
    { id: "evil", display_name: "<img src=x onerror=\"window.injected=1\">" },
    { id: "text-embedding-3", display_name: "Embedding" },
    // Two of Codex's preferred models, the less preferred one first in the list.
    { id: "gpt-6.1-sol", display_name: "GPT-6.1 Sol" },
    { id: "gpt-6.2-sol", display_name: "GPT-6.2 Sol" },
  ],
};

const CONTINUE_NOTE =
  "При сохранении локальный профиль Continue будет заменён профилем Velnor. " +
  "Исходный профиль сохраняется и возвращается кнопкой «Отключить».";

let work;
let home;
let standin;
let wizard;
let address; // as printed: http://127.0.0.1:PORT/#TOKEN
let context;
let page;

// Starts a program and resolves with it once a line of its standard output
// matches `pattern` (rejects when it ends first).
function startUntil(program, args, env, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stderr.on("data", (d) => { err += d; });
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) resolve({ child, match: m, output: () => out });
    });
    child.on("exit", (code) => reject(new Error(`${program} ended (${code}): ${out}${err}`)));
    child.on("error", reject);
  });
}

function stop(child) {
  if (child && child.exitCode === null) child.kill("SIGTERM");
}

const status = () => page.locator("#status").textContent();
const recordPath = (client) => join(home, ".velnor", client, "connection.json");

// Waits until the status line leaves the progress text of the running action.
async function settled() {
  await page.waitForFunction(() => !document.getElementById("check").disabled);
  return status();
}

// What the user sees of the status line and the running action.
function looks() {
  return page.evaluate(() => {
    const line = document.getElementById("status");
    const box = line.getBoundingClientRect();
    const busyButtons = [...document.querySelectorAll("[aria-busy]")].map((b) => `${b.id}=${b.getAttribute("aria-busy")}`);
    return {
      inView: box.top >= 0 && box.bottom <= window.innerHeight,
      kind: line.className,
      color: getComputedStyle(line).color,
      mark: getComputedStyle(line, "::before").content,
      markTurns: getComputedStyle(line, "::before").animationName,
      busyButtons,
      focused: document.activeElement?.id || document.activeElement?.tagName,
    };
  });
}

before(async () => {
  assert.ok(binary && standinProgram && artifacts, "VELNOR_BINARY, VELNOR_STANDIN and VELNOR_ARTIFACTS are needed");
  work = mkdtempSync(join(tmpdir(), "velnor-browser-"));
  home = join(work, "home");
  const bin = join(work, "bin"); // an empty PATH: no real browser opener is started
  mkdirSync(home);
  mkdirSync(bin);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(work, "catalogue.json"), JSON.stringify(catalogue));

  // The test runs in a private network of its own, whose candidate port no other
  // program holds.
  standin = (await startUntil(standinProgram,
    ["--port", String(standinPort), "--catalogue", join(work, "catalogue.json"), "--key", key,
      "--delay", String(slowReplyMs), "--slow-key", slowKey],
    process.env, /listening on https:\/\/127\.0\.0\.1:\d+\n/)).child;

  const started = await startUntil(binary, ["setup"], { ...process.env, HOME: home, PATH: bin },
    /(http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}) \n/);
  wizard = started.child;
  address = started.match[1];

  context = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
    viewport,
  });
  page = context.pages()[0] ?? await context.newPage();
});

after(async () => {
  await context?.close();
  stop(wizard);
  stop(standin);
});

describe("setup page", () => {
  test("takes the token from the fragment and removes it from the address bar", async () => {
    await page.goto(address);
    const origin = address.slice(0, address.indexOf("/#"));
    assert.equal(page.url(), `${origin}/`);
    assert.equal(await page.evaluate(() => location.hash), "");
    assert.equal(await page.title(), "Подключение Velnor");
    // The choices are the client table's, in its order; Continue's says it is a profile.
    const choices = await page.locator("#client option").evaluateAll((all) =>
      all.map((o) => [o.value, o.textContent]));
    assert.deepEqual(choices, [
      ["claude", "Claude Code"], ["codex", "Codex"], ["aider", "Aider"],
      ["continue", "Continue (локальный профиль)"], ["opencode", "OpenCode"], ["qwen", "Qwen Code"],
      ["copilot", "GitHub Copilot CLI"], ["pi", "Pi"], ["cline", "Cline"],
    ]);
    // No preselected client: Claude Code; its desktop section is offered.
    assert.equal(await page.locator("#client").inputValue(), "claude");
    assert.equal(await page.locator("#desktop").isVisible(), true);
    assert.equal(await page.locator("#desktop-prepare").isVisible(), true);
    assert.equal(await page.locator("#desktop-open").textContent(), "Открыть Claude");
    assert.equal(await page.locator("#model").isDisabled(), true);
    assert.equal(await page.locator("#save").isDisabled(), true);
    assert.equal(await page.locator("#key").getAttribute("placeholder"), `${prefix}…`);
  });

  test("shows Continue's note only for Continue", async () => {
    await page.selectOption("#client", "continue");
    assert.equal(await page.locator("#profile-note").textContent(), CONTINUE_NOTE);
    assert.equal(await page.locator("#desktop").isVisible(), false);
    await page.selectOption("#client", "codex");
    assert.equal(await page.locator("#profile-note").textContent(), "");
    assert.equal(await page.locator("#desktop").isVisible(), true);
    assert.equal(await page.locator("#desktop-prepare").isVisible(), false);
    assert.equal(await page.locator("#desktop-open").textContent(), "Открыть Codex с Velnor");
  });

  test("shows a server error as it arrives", async () => {
    await page.fill("#key", `${prefix}wrong-key`);
    await page.click("#check");
    assert.equal(await settled(), "проверка ключа: HTTP 401\n");
    await page.fill("#key", "no-prefix");
    await page.click("#check");
    assert.equal(await settled(), `вставьте API-ключ Velnor, начинающийся с ${prefix}\n`);
    assert.equal(await page.locator("#save").isDisabled(), true);
  });

  test("a slow check shows a busy button and a progress line in view, then the failure", async () => {
    await page.fill("#key", slowKey);
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.equal((await looks()).inView, false, "at the top of a 1366x657 window the status line is below the fold");

    await page.press("#key", "Enter"); // Enter in the key field runs the check
    const busy = await looks();
    assert.equal(await status(), "Проверяем ключ…");
    assert.deepEqual(busy.busyButtons, ["check=true"]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("check"), "::after").animationName),
      "velnor-turn");
    assert.equal(busy.kind, "busy");
    assert.equal(busy.markTurns, "velnor-turn");
    assert.equal(busy.inView, true);
    await page.screenshot({ path: join(artifacts, "wizard-busy.png") });
    assert.equal(await status(), "Проверяем ключ…", "the screenshot shows the busy state");

    assert.equal(await settled(), "проверка ключа: HTTP 401\n");
    const failed = await looks();
    assert.equal(failed.kind, "failure");
    assert.equal(failed.inView, true);
    assert.match(failed.mark, /\u26a0/);
    assert.notEqual(failed.color, busy.color);
    assert.deepEqual(failed.busyButtons, []);
    assert.equal(failed.focused, "key", "focus returns to the field where Enter was pressed");
    await page.screenshot({ path: join(artifacts, "wizard-failure.png") });
  });

  test("disables the desktop buttons while the form is dirty", async () => {
    await page.fill("#key", "");
    assert.equal(await page.locator("#desktop-open").isDisabled(), false);
    // Pasted with blanks around it, as a copy button may give it.
    await page.fill("#key", `  ${key}\t `);
    assert.equal(await page.locator("#desktop-open").isDisabled(), true);
  });

  test("fills the model list from the key check, names as text", async () => {
    const posted = page.waitForRequest((request) => new URL(request.url()).pathname === "/models");
    await page.click("#check");
    assert.equal(JSON.parse((await posted).postData()).key, key, "the key is sent without the blanks around it");
    assert.equal(await settled(), "Ключ принят. Выберите модель.");
    const options = await page.locator("#model option").evaluateAll((all) =>
      all.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ["claude-sonnet-4-5", "Claude Sonnet 4.5"],
      ["evil", "<img src=x onerror=\"window.injected=1\">"],
      ["gpt-5", "GPT-5 <b>bold</b>"],
      ["gpt-6.1-sol", "GPT-6.1 Sol"],
      ["gpt-6.2-sol", "GPT-6.2 Sol"],
      ["gpt-x-raw", "gpt-x-raw"],
    ]);
    // Codex's first preferred model that the list holds, not the first entry.
    assert.equal(await page.locator("#model").inputValue(), "gpt-6.2-sol");
    assert.equal(await page.locator("#model b, #model img").count(), 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.equal(await page.locator("#model").isDisabled(), false);
    assert.equal(await page.locator("#save").isDisabled(), false);
    assert.equal(await page.locator("#desktop-open").isDisabled(), true); // a fresh list is unsaved
    const after = await looks();
    assert.equal(after.kind, "", "a success is not styled as a failure");
    assert.equal(after.mark, "none");
    assert.equal(after.focused, "check", "focus returns to the pressed button");
  });

  test("saves the connection record", async () => {
    await page.selectOption("#model", "gpt-5");
    await page.click("#save");
    assert.equal(await settled(),
      "Готово. Запустите в терминале:\nvelnor run codex\nДля изменения ключа или модели: velnor setup codex");
    assert.equal(readFileSync(recordPath("codex"), "utf8"),
      `{\n  "key": "${key}",\n  "model": "gpt-5"\n}`);
    assert.equal(await page.locator("#key").inputValue(), "");
    assert.equal(await page.locator("#desktop-open").isDisabled(), false);
    assert.equal(await page.locator("#save").isDisabled(), false); // the list stays loaded
    assert.equal((await looks()).focused, "save");
    await page.screenshot({ path: join(artifacts, "wizard-saved.png"), fullPage: true });
  });

  test("choosing another model after a save marks the form unsaved again", async () => {
    await page.selectOption("#model", "claude-sonnet-4-5");
    assert.equal(await page.locator("#desktop-open").isDisabled(), true);
    assert.equal(await page.locator("#save").isDisabled(), false);
    assert.equal(await status(),
      "Готово. Запустите в терминале:\nvelnor run codex\nДля изменения ключа или модели: velnor setup codex");
  });

  test("disconnects, removing the record", async () => {
    await page.click("#disconnect");
    assert.equal(await settled(),
      "Подключение удалено. Другие клиенты и ключ в личном кабинете не изменены.");
    assert.equal(existsSync(recordPath("codex")), false);
    assert.equal(await page.locator("#model option").count(), 1);
    assert.equal(await page.locator("#model").textContent(), "Сначала проверьте ключ");
    assert.equal(await page.locator("#save").isDisabled(), true);
  });

  test("a client without preferred models starts at the first entry", async () => {
    await page.selectOption("#client", "aider");
    await page.fill("#key", key);
    await page.click("#check");
    assert.equal(await settled(), "Ключ принят. Выберите модель.");
    assert.equal(await page.locator("#model").inputValue(), "claude-sonnet-4-5");
  });

  // The test build's open command records its arguments in $HOME/open.log and
  // exits with the number in $HOME/open.status.
  const openLog = () => existsSync(join(home, "open.log")) ? readFileSync(join(home, "open.log"), "utf8") : "";
  const desktopDir = (client) => join(home, ".velnor", client, "desktop");

  async function saveWith(client, model) {
    await page.selectOption("#client", client);
    await page.fill("#key", key);
    await page.click("#check");
    assert.equal(await settled(), "Ключ принят. Выберите модель.");
    await page.selectOption("#model", model);
    await page.click("#save");
    await settled();
  }

  test("opens Codex Desktop only once a connection is saved", async () => {
    await page.selectOption("#client", "codex");
    await page.fill("#key", "");
    await page.click("#desktop-open");
    assert.equal(await settled(), "сначала сохраните ключ и модель через velnor setup codex\n");
    assert.equal(openLog(), "");

    await saveWith("codex", "gpt-5");
    await page.click("#desktop-open");
    assert.equal(await settled(), "Запрос на запуск отправлен.");
    const d = desktopDir("codex");
    assert.equal(openLog(), ["stdio: null null null", "-n", "-b", "com.openai.codex",
      "--env", `CODEX_HOME=${d}/codex-home`, "--env", `CODEX_ELECTRON_USER_DATA_PATH=${d}/app-data`,
      "--args", `--user-data-dir=${d}/app-data`, "", ""].join("\n"));
    const config = readFileSync(join(d, "codex-home", "config.toml"), "utf8");
    assert.match(config, /^model = "gpt-5"\n/);
    assert.equal(config.includes(key), false);
  });

  test("prepares and opens Claude Desktop, showing the profile path or the failure", async () => {
    await saveWith("claude", "claude-sonnet-4-5");
    assert.equal(await page.locator("#desktop-prepare").isVisible(), true);
    await page.click("#desktop-prepare");
    const profile = join(home, ".velnor", "claude", "Velnor.json");
    assert.equal(await settled(), `Профиль готов к импорту в Claude.\n${profile}`);
    assert.equal((await looks()).kind, "");
    assert.deepEqual(JSON.parse(readFileSync(profile, "utf8")).inferenceModels, ["claude-sonnet-4-5"]);

    writeFileSync(join(home, "open.status"), "1");
    await page.click("#desktop-open");
    assert.equal(await settled(),
      "не удалось открыть Claude Code, проверьте установку приложения: exit status 1\n");
    assert.equal((await looks()).kind, "failure");
    // The isolated profile was written before the application was asked for.
    assert.equal(existsSync(join(desktopDir("claude"), "Claude-3p", "configLibrary", "_meta.json")), true);
    await page.screenshot({ path: join(artifacts, "wizard-desktop.png"), fullPage: true });
  });

  test("without the fragment every action is refused", async () => {
    const bare = await context.newPage();
    await bare.goto(address.slice(0, address.indexOf("#")));
    await bare.click("#check");
    await bare.waitForFunction(() => document.getElementById("status").textContent === "Forbidden\n");
    await bare.close();
  });

  test("a stopped server shows the browser's own failure and re-enables the controls", async () => {
    stop(wizard);
    await new Promise((resolve) => wizard.exitCode === null ? wizard.once("exit", resolve) : resolve());
    await page.click("#check");
    const text = await settled();
    assert.notEqual(text, "Проверяем ключ…");
    assert.notEqual(text, "");
    assert.equal(await page.locator("#client").isDisabled(), false);
    await page.screenshot({ path: join(artifacts, "wizard-offline.png"), fullPage: true });
  });
});
