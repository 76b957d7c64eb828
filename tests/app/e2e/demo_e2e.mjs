#!/usr/bin/env node
// The app a newcomer runs: zuvi-desktop beside the demo services (the fakes started with
// --demo, as ./scripts/run-app.sh places them), driven through WebKit's WebDriver. The first
// start must reach the home page signed in to the demo account within 30 s, with the demo
// sessions listed; a prompt sent from the home composer streams the demo turn with its tool,
// permission and question cards into a session page, whose final reply holds a code block and a
// picture; the settings open. Each page is taken in the dark theme (the first start's) and the
// light one: these are the README's screenshots.
//
//   node demo_e2e.mjs --app <folder>/zuvi-desktop --driver /usr/bin/WebKitWebDriver --out <dir>
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { answerThroughEngine, checkedScreenshot as takeScreenshot, endRun, privateHome, runScript, startDriver } from "./app_run.mjs";
import { waitFor as waitForState } from "./processes.mjs";
import { Session } from "./webdriver.mjs";

const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
const WAIT_MS = Number(process.env.ZUVI_E2E_WAIT_MS ?? 30_000);
const FIRST_HOME_MS = 30_000;
const DEMO_TITLES = ["整理第三季度销售数据", "给客户写一封跟进邮件", "修复登录页的样式问题"];
const PROMPT = "给项目加一个问候函数";
const FIRST_REPLY = "这是演示服务的脚本回复。";
const FINAL_REPLY = "完成了。问候函数现在是这样的";
const FINAL_TITLE = "演示：新增问候函数";
const ENTER_KEY = "\uE007";
const HOME_FIELD = ".tovu-home-composer textarea";
const SIDEBAR_TOGGLE = ".zuvi-window-chrome-agent-toggle";

const log = (text) => process.stdout.write(`[demo] ${text}\n`);
const waitFor = (what, probe, accept, limitMs = WAIT_MS) => waitForState(what, probe, accept, limitMs);
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));

// What the window shows: the gate, the workspace, the home composer, the sidebar's sessions,
// the session page's texts and cards, the settings and the theme.
const PROBE = `
  const onTop = (selector) => {
    const element = document.querySelector(selector);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return Boolean(hit && element.contains(hit));
  };
  const splash = document.getElementById("zuvi-preload-splash") ?? document.querySelector(".zuvi-startup-splash");
  const slot = document.getElementById("zuvi-agent-sidebar");
  const field = document.querySelector(${JSON.stringify(HOME_FIELD)});
  return {
    path: location.pathname,
    theme: document.documentElement.getAttribute("data-zuvi-theme"),
    splashGone: !splash || Number(getComputedStyle(splash).opacity) < 0.01,
    signIn: Boolean(document.querySelector(".zuvi-auth-login")),
    checking: Boolean(document.querySelector(".zuvi-auth-checking")),
    workspace: onTop(".tovu-agent"),
    composer: Boolean(field),
    composerText: field ? field.value : null,
    sidebarOpen: Boolean(slot && slot.classList.contains("tovu-agent-sidebar-slot--open")),
    sidebarStill: Boolean(slot) && slot.getAnimations().every((animation) => animation.playState !== "running"),
    titles: [...document.querySelectorAll("#zuvi-agent-sidebar [data-session-id] .tovu-session-title")].map((element) => element.textContent),
    text: document.body ? document.body.innerText.slice(0, 6000) : "",
    sessionTitle: document.querySelector('[data-testid="session-title"]')?.textContent ?? null,
    images: [...document.querySelectorAll("[data-image-row] img")].map((image) => ({ complete: image.complete, width: image.naturalWidth })),
    code: document.querySelectorAll("pre code, .shiki").length,
    settings: Boolean(document.querySelector("[data-agent-standalone-route][data-settings-route] .tovu-settings-frame")),
    brokenImages: [...document.images].filter((image) => image.complete && image.naturalWidth === 0).map((image) => image.getAttribute("src")),
  };
`;
const atHome = (probe) => probe.splashGone && probe.workspace && !probe.signIn && !probe.checking && probe.composer;

async function run({ app, driver: driverPath, out }) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  for (const name of ["zuvi-daemon", "zuvi-engine"]) {
    assert.ok(existsSync(join(app, "..", name)), `${name} is missing beside ${app}`);
    assert.match(readFileSync(join(app, "..", name), "utf8"), /sidecar\.mjs" \w+ --demo\n/, `${name} is not the demo launcher`);
  }
  const home = privateHome();
  const facts = { steps: [] };
  let session;
  let driver;
  let shellPid;
  const shot = (name) => takeScreenshot(session, out, name, { log });
  const probe = () => session.execute(PROBE);
  try {
    driver = await startDriver(driverPath, home.env);
    const started = Date.now();
    session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: app, args: [AUTOMATION_SWITCH] } });
    const daemon = await waitFor("the demo daemon", () => readJson(join(home.dirs.fixture, "daemon.json")), Boolean);
    const engine = await waitFor("the demo engine", () => readJson(join(home.dirs.fixture, "engine.json")), Boolean);
    shellPid = daemon.shellPid;

    // 1. The first start: the clip, then the home page signed in to the demo account, without
    //    the login panel, within 30 s of the launch.
    const first = await waitFor("the home page signed in to the demo account", probe, atHome, FIRST_HOME_MS);
    const seconds = (Date.now() - started) / 1000;
    log(`home page after ${seconds.toFixed(1)} s`);
    facts.firstHomeSeconds = seconds;
    assert.equal(first.theme, "dark", "the first start is not in the dark theme");
    const status = await (await fetch(`${daemon.url}/auth/status`, { headers: { "x-zuvi-local-token": daemon.localToken } })).json();
    assert.equal(status.logged_in, true);

    // 2. The home page with the sidebar listing the demo sessions.
    const homeShot = async (name) => {
      await session.click(await session.findElement(SIDEBAR_TOGGLE));
      const listed = await waitFor("the sidebar listing the demo sessions", probe, (seen) =>
        seen.sidebarOpen && seen.sidebarStill && DEMO_TITLES.every((title) => seen.titles.includes(title)));
      facts.steps.push({ step: name, probe: listed, screenshot: await shot(name) });
      await session.click(await session.findElement(SIDEBAR_TOGGLE));
      await waitFor("the sidebar closed", probe, (seen) => !seen.sidebarOpen && seen.sidebarStill);
    };
    await homeShot("home-dark");

    // 3. A prompt from the home composer becomes a session that streams the demo turn: its text
    //    and tool cards, a permission and a question (answered as the cards would), the final
    //    reply with a code block and a picture, and the title the turn gives the session.
    await session.sendKeys(await session.findElement(HOME_FIELD), PROMPT);
    const sessionId = await waitFor("the session page of the prompt", async () => {
      const seen = await probe();
      if (seen.composer && seen.composerText === PROMPT) await session.sendKeys(await session.findElement(HOME_FIELD), ENTER_KEY);
      return /^\/agent\/session\/([^/]+)$/.exec(seen.path)?.[1] ?? null;
    }, (id) => id !== null && id !== "__pending__");
    const streaming = await waitFor("the first streamed reply", probe, (seen) => seen.text.includes(FIRST_REPLY));
    assert.ok(streaming.text.includes(PROMPT), "the session page does not show the prompt");
    await answerThroughEngine(engine.url, [
      ["permissions", "perm_demo", { decision: "once" }],
      ["questions", "q_demo", { answer: [["中文"]] }],
    ], waitFor);
    const sessionShot = async (name) => {
      const done = await waitFor("the final reply with its code and picture", probe, (seen) =>
        seen.text.includes(FINAL_REPLY) && seen.sessionTitle === FINAL_TITLE && seen.code > 0 &&
        seen.images.length === 1 && seen.images[0].complete && seen.images[0].width > 0);
      assert.deepEqual(done.brokenImages, [], "images of the session page do not load");
      facts.steps.push({ step: name, probe: done, screenshot: await shot(name) });
    };
    await sessionShot("session-dark");

    // 4. The settings page.
    const settingsShot = async (name) => {
      const shown = await waitFor("the settings page", probe, (seen) => seen.settings);
      facts.steps.push({ step: name, probe: shown, screenshot: await shot(name) });
    };
    await session.execute(`location.assign("/agent/settings"); return true;`);
    await settingsShot("settings-dark");

    // 5. The same three pages in the light theme.
    await session.execute(`localStorage.setItem("zuvi.theme.preference", "light"); location.assign("/agent"); return true;`);
    const light = await waitFor("the home page in the light theme", probe, (seen) => atHome(seen) && seen.theme === "light");
    assert.equal(light.theme, "light");
    await homeShot("home-light");
    await session.execute(`location.assign(arguments[0]); return true;`, [`/agent/session/${sessionId}`]);
    await sessionShot("session-light");
    await session.execute(`location.assign("/agent/settings"); return true;`);
    await settingsShot("settings-light");
  } catch (error) {
    if (session) {
      await takeScreenshot(session, out, "failure", { settleMs: 0 }).catch(() => undefined);
      facts.lastProbe = await probe().catch(() => null);
    }
    throw error;
  } finally {
    await endRun({ out, facts, session, shellPid, home, driver, log });
  }
}

await runScript("demo", run);
