#!/usr/bin/env node
// The sign-in gate against a daemon that takes connections and never answers the page (the fake
// daemon's fault control, in force from its start): the window shows "正在检查本地登录状态…"
// while it waits, costs next to no processor time meanwhile (the shell and its WebKit processes,
// read from /proc), has only the page's web process left as soon as the start-up clip is over
// (and 10 s after start), and ends on the login panel with the time-out explained and the
// restart button, within the gate's limits (5 s a call, 90 s of retries), never in an endless
// spinner.
//
//   node gate_e2e.mjs --app <folder>/zuvi-desktop --driver /usr/bin/WebKitWebDriver --out <dir>
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { checkedScreenshot, endRun, privateHome, runScript, startDriver } from "./app_run.mjs";
import { runningProcesses, sleep, waitFor } from "./processes.mjs";
import { Session } from "./webdriver.mjs";

const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
const CHECKING = "正在检查本地登录状态…";
const TIMEOUT_TEXT = "本机守护进程无响应";
const RESTART = "重启本地服务";
// From the status check's start: the gate's own limits (90 s of retries of 5 s calls, 1.5 s
// apart) and a margin for a loaded machine.
const GIVE_UP_MS = 90_000 + 5_000 + 1_500 + 15_000;
// The clip's view closes on the next turn of the shell's loop after the clip, ending its web
// process; the process then takes a moment to exit.
const SPLASH_VIEW_GONE_MS = 3_000;
const SETTLE_MS = 3_000;
const ONE_WEB_PROCESS_AT_MS = 10_000;
const CPU_WINDOW_MS = 30_000;
const CPU_LIMIT = 0.03; // of one core
// The kernel keeps 15 characters of a process's name: "WebKitWebProces", "WebKitNetworkPr".
const APP_PROCESS = /^(zuvi-desktop|WebKitWebProces|WebKitNetworkPr|WebKitGPUProces)/;

const log = (text) => process.stdout.write(`[gate] ${text}\n`);
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));

/** Every process of the app (the run has its own PID namespace): pid, name, CPU seconds. */
const appProcesses = () => runningProcesses(APP_PROCESS);

const PROBE = `
  const text = document.body ? document.body.innerText : "";
  return {
    checking: Boolean(document.querySelector(".zuvi-auth-guard.zuvi-auth-checking")),
    // The page's own splash layer leaves once the shell said its splash view ended.
    pageSplash: Boolean(document.getElementById("zuvi-preload-splash")),
    login: Boolean(document.querySelector(".zuvi-auth-guard.zuvi-auth-login")),
    error: document.querySelector(".zuvi-login-error")?.textContent ?? "",
    restart: [...document.querySelectorAll(".zuvi-login-btn-secondary")].map((button) => button.textContent),
    text: text.slice(0, 2000),
  };
`;

async function run({ app, driver: driverPath, out }) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  const home = privateHome();
  // The daemon answers its health check (the shell sees it ready) but never the page's sign-in calls.
  home.env.ZUVI_FIXTURE_DAEMON_SCRIPT = JSON.stringify([
    { method: "GET", path: "/auth/desktop-session", hang: true },
    { method: "GET", path: "/auth/status", hang: true },
  ]);
  const facts = {};
  let session;
  let driver;
  let shellPid;
  try {
    driver = await startDriver(driverPath, home.env);
    const started = Date.now();
    const since = () => Date.now() - started;
    session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: app, args: [AUTOMATION_SWITCH] } });
    const daemon = await waitFor("the daemon", () => readJson(join(home.dirs.fixture, "daemon.json")), Boolean, 30_000);
    shellPid = daemon.shellPid;

    // 1. The window waits on the daemon with the checking view.
    await waitFor("the checking view", () => session.execute(PROBE), (seen) => seen.checking && seen.text.includes(CHECKING), 30_000);
    const checkingAt = Date.now();
    log(`checking view after ${(since() / 1000).toFixed(1)} s`);

    // 2. Once the start-up clip is over (the page's splash layer is gone), its view and that view's web
    //    process end at once, although the page behind it is still waiting: one web process
    //    serves the window.
    const clipOver = await waitFor("the start-up clip over", () => session.execute(PROBE), (seen) => !seen.pageSplash && seen.checking, 30_000);
    facts.clipOverSeconds = since() / 1000;
    const single = await waitFor(
      "the clip's view gone",
      async () => ({
        views: await session.windowHandles(),
        webProcesses: appProcesses().filter((entry) => entry.name.startsWith("WebKitWebProces")),
      }),
      (seen) => seen.views.length === 1 && seen.webProcesses.length === 1,
      SPLASH_VIEW_GONE_MS,
    );
    facts.afterClip = { seconds: since() / 1000, ...single };
    log(`clip over after ${facts.clipOverSeconds.toFixed(1)} s; its view and web process gone after ${(since() / 1000).toFixed(1)} s`);

    // 3. Waiting costs next to nothing: the app's processor time over a stretch of the wait,
    //    once the clip's fade and its view's teardown are over.
    await sleep(Math.max(SETTLE_MS, ONE_WEB_PROCESS_AT_MS - since()));
    const before = appProcesses();
    // Ten seconds after start, one web process serves the window (none is left of the clip).
    const webProcesses = before.filter((entry) => entry.name.startsWith("WebKitWebProces"));
    facts.webProcessesAtTenSeconds = { seconds: since() / 1000, webProcesses };
    assert.equal(webProcesses.length, 1, `web processes ${since() / 1000} s after start: ${JSON.stringify(webProcesses)}`);
    const from = Date.now();
    await sleep(CPU_WINDOW_MS);
    const after = appProcesses();
    const elapsed = (Date.now() - from) / 1000;
    const still = await session.execute(PROBE);
    assert.ok(still.checking, "the gate stopped waiting before the processor time was measured");
    const used = after.map((entry) => ({ ...entry, used: entry.cpu - (before.find((old) => old.pid === entry.pid)?.cpu ?? 0) }));
    const share = used.reduce((sum, entry) => sum + entry.used, 0) / elapsed;
    facts.cpu = { seconds: elapsed, share, processes: used };
    log(`processor time while waiting: ${(share * 100).toFixed(2)} % of a core (${used.map((entry) => `${entry.name} ${entry.used.toFixed(2)} s`).join(", ")})`);
    assert.ok(share < CPU_LIMIT, `the waiting window uses ${(share * 100).toFixed(1)} % of a core`);

    // 4. The gate gives up within its limits: the login panel with the time-out and the restart.
    const ended = await waitFor("the login panel with the time-out", () => session.execute(PROBE), (seen) => seen.login, GIVE_UP_MS - (Date.now() - checkingAt));
    facts.ended = { afterSeconds: since() / 1000, afterCheckingSeconds: (Date.now() - checkingAt) / 1000, probe: ended };
    log(`login panel after ${(since() / 1000).toFixed(1)} s: ${ended.error}`);
    assert.ok(ended.error.includes(TIMEOUT_TEXT), `the panel does not explain the time-out: ${JSON.stringify(ended.error)}`);
    assert.deepEqual(ended.restart, [RESTART]);
    facts.screenshot = await checkedScreenshot(session, out, "gate-daemon-timeout", { log });
  } catch (error) {
    if (session) facts.lastProbe = await session.execute(PROBE).catch(() => null);
    throw error;
  } finally {
    await endRun({ out, facts, session, shellPid, home, driver, log });
  }
}

await runScript("gate", run);
