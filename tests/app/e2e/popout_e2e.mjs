#!/usr/bin/env node
// Popout windows in the real shell: the main window restores a popout its registry names, the
// popout shows the tab (screenshots of both windows), the popout's own close button stops the
// app and empties the registry; with a popout open, a quit-switch launch ends the app without
// telling the main window, so the next start restores the popout.
//
//   node popout_e2e.mjs --app <folder>/zuvi-desktop --driver /usr/bin/WebKitWebDriver --out <dir>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { checkedScreenshot, endRun, privateHome, runScript, startDriver } from "./app_run.mjs";
import { waitFor } from "./processes.mjs";
import { Session } from "./webdriver.mjs";

const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
const QUIT_SWITCH = "--zuvi-desktop-quit";
const LABEL = "popout:we2e";
const APP = { manifest: { id: "calc", name: "计算器", version: "1.0.0", ui: { entry: "index.html" } }, status: "foreground" };
const REGISTRY = { version: 2, windows: [{ label: LABEL, tabIds: ["plugin:calc"], activeTabId: "plugin:calc", x: 160, y: 120, width: 720, height: 560 }] };
const WAIT_MS = 40_000;

const log = (text) => process.stdout.write(`[popout] ${text}\n`);
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));

const fixture = async (base, action, body) => {
  const response = await fetch(`${base}/__fixture/${action}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json" },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  return response.json().catch(() => null);
};

const PROBE = `
  const popout = document.querySelector("[data-testid=popout-window]");
  let registry = null;
  try { registry = JSON.parse(localStorage.getItem("zuvi_popout_registry") ?? "null"); } catch {}
  return {
    url: location.href,
    workspace: Boolean(document.querySelector(".tovu-agent:has(> .tovu-agent-body)")),
    login: Boolean(document.querySelector(".zuvi-auth-guard.zuvi-auth-login")),
    popout: popout ? popout.getAttribute("data-popout-label") : null,
    tabs: [...document.querySelectorAll("[data-popout-tab-id]")].map((tab) => tab.textContent),
    host: document.querySelector("[data-app-host]")?.getAttribute("data-app-host") ?? null,
    registry,
  };
`;

/** Starts the shell under the driver, signed in, with the app installed; answers its facts. */
async function start(driver, app, home) {
  const session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: app, args: [AUTOMATION_SWITCH] } });
  const daemon = await waitFor("the daemon", () => readJson(join(home.dirs.fixture, "daemon.json")), Boolean, 30_000);
  await fixture(daemon.url, "config", { loggedIn: true });
  await fixture(daemon.url, "storage", { apps: [APP] });
  return { session, daemon };
}

/** Switches the driver to the window whose page is the popout (or the main window). */
async function switchTo(session, popout) {
  return waitFor(
    popout ? "the popout window" : "the main window",
    async () => {
      for (const handle of await session.windowHandles()) {
        await session.switchToWindow(handle);
        const probe = await session.execute(PROBE);
        if (Boolean(probe.popout) === popout) return probe;
      }
      return null;
    },
    Boolean,
    WAIT_MS,
  );
}

function quitSwitch(app, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(app, [QUIT_SWITCH], { env, stdio: "ignore" });
    child.on("error", reject);
    child.on("exit", (code) => resolve(code));
  });
}

async function run({ app, driver: driverPath, out }) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  const home = privateHome();
  const facts = {};
  let session;
  let driver;
  let shellPid;
  try {
    driver = await startDriver(driverPath, home.env);
    let started = await start(driver, app, home);
    session = started.session;
    shellPid = started.daemon.shellPid;

    // 1. The main window, signed in, is told of a popout in its registry and restores it.
    await session.refresh();
    await waitFor("the workspace", () => session.execute(PROBE), (probe) => probe.workspace, WAIT_MS);
    await session.execute(`localStorage.setItem("zuvi_popout_registry", ${JSON.stringify(JSON.stringify(REGISTRY))}); return true;`);
    await session.refresh();
    await waitFor("the workspace again", () => session.execute(PROBE), (probe) => probe.workspace, WAIT_MS);
    const shown = await switchTo(session, true);
    facts.popout = await waitFor("the popout showing the tab", () => session.execute(PROBE), (probe) => probe.host === "calc" && probe.tabs.some((tab) => tab.includes("计算器")), WAIT_MS);
    assert.equal(shown.popout, LABEL);
    facts.popoutShot = await checkedScreenshot(session, out, "popout-window", { log, maxDominant: 0.999 });
    await switchTo(session, false);
    facts.mainShot = await checkedScreenshot(session, out, "popout-main-window", { log });

    // 2. The popout's close button: the app is stopped and the registry forgets the window.
    await switchTo(session, true);
    await session.execute(`document.querySelector(".zuvi-popout-window-button--close").click(); return true;`);
    await waitFor("the popout gone", async () => (await session.windowHandles()).length, (count) => count === 1, WAIT_MS);
    await switchTo(session, false);
    await waitFor(
      "the app stopped",
      () => fixture(started.daemon.url, "requests"),
      (list) => Array.isArray(list) && list.some((entry) => entry.method === "POST" && entry.path === "/ext/calc/stop"),
      WAIT_MS,
    );
    await waitFor("the registry emptied", () => session.execute(PROBE), (probe) => probe.registry?.windows?.length === 0, WAIT_MS);

    // 3. A popout open at a quit-switch launch is restored by the next start.
    await session.execute(`localStorage.setItem("zuvi_popout_registry", ${JSON.stringify(JSON.stringify(REGISTRY))}); return true;`);
    await session.refresh();
    await switchTo(session, true);
    const code = await quitSwitch(app, home.env);
    facts.quitSwitchExit = code;
    assert.equal(code, 0);
    await waitFor("the shell ended", () => {
      try {
        process.kill(shellPid, 0);
        return false;
      } catch {
        return true;
      }
    }, Boolean, WAIT_MS);
    await session.delete().catch(() => undefined);
    for (const service of ["daemon", "engine"]) rmSync(join(home.dirs.fixture, `${service}.json`), { force: true });
    started = await start(driver, app, home);
    session = started.session;
    shellPid = started.daemon.shellPid;
    await switchTo(session, false);
    facts.restored = await switchTo(session, true);
    assert.equal(facts.restored.popout, LABEL);
    log("the popout came back after the quit-switch launch");
  } catch (error) {
    if (session) facts.lastProbe = await session.execute(PROBE).catch(() => null);
    throw error;
  } finally {
    await endRun({ out, facts, session, shellPid, home, driver, log });
  }
}

await runScript("popout", run);
