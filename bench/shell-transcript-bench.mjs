#!/usr/bin/env node
// The transcript in the real shell against a bare WebKitGTK page doing the same jobs with the same
// fake engine, one run each, driven through WebKit's WebDriver like the end-to-end runs:
//   1. send click -> the reply's first streamed text painted (goal: <= 1.3x bare);
//   2. keypress -> the character painted in the composer while a reply streams about 16 events a
//      second (goal: median <= 1.25x bare, worst <= 50 ms); beside it, how many row elements the
//      app's list took out while the reply streamed (each comes back with its Markdown and measuring);
//   3. opening a 10,000-message session -> its last message painted (goal: <= 2x bare); then
//      scrolling to its first message with every page loaded: the list's row elements (goal:
//      <= 80) and how much the web process grew (goal: <= 60 MB; what stays once the page has
//      rested a few seconds, beside the growth right at the first message);
//   4. the signed-in home page idle: processor time of the shell, web and network processes
//      (goal: <= 3 % of a core).
// The app side is the release zuvi-desktop beside the demo services (signed in from the start);
// the bare side is Debian's MiniBrowser showing a page with a <textarea>, a button and a plain list
// of <div>s, talking to a fake engine of its own, in a window of the app's size (painting costs by
// the pixel). Times are taken inside each page alike: from the event's time stamp to the end of the
// animation frame that paints the change (a task queued from that frame runs once it is painted):
// the next frame for a change made in an ordinary task, the current one for a change made inside
// an animation frame's callbacks (the app applies streamed text there). Only the keys typed while
// the reply streams count, not the prompt typed before the send.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- tests/services/in_namespace.sh \
//     node bench/shell-transcript-bench.mjs --app build/release/tests/app/e2e-demo/zuvi-desktop \
//     --driver /usr/bin/WebKitWebDriver --out build/bench/shell-transcript
// (its own PID and network namespace: the shell's fixed service ports and the process scans meet
// nothing else on the machine). Prints one JSON report; fails on a figure that cannot be right.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { endRun, privateHome, runScript, startDriver } from "../tests/app/e2e/app_run.mjs";
import { runningProcesses, sleep, waitFor } from "../tests/app/e2e/processes.mjs";
import { Session } from "../tests/app/e2e/webdriver.mjs";

const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
const MINI_BROWSER = process.env.ZUVI_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const LONG_SESSION = 10_000;
const KEYS = 40;
const IDLE_SETTLE_MS = 5_000;
const IDLE_WINDOW_MS = 15_000;
const WAIT_MS = 60_000;
const SETTLE_READINGS = 16;
const SETTLE_READING_MS = 500;
const WORKSPACE = "/work/demo";
const PROMPT = "写一个很长的回复";

const log = (text) => process.stdout.write(`[bench] ${text}\n`);
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
const wait = (what, probe, accept, limitMs = WAIT_MS) => waitFor(what, probe, accept, limitMs);

const history = (count) => Array.from({ length: count }, (_, n) => ({
  id: `m${n}`, role: n % 2 === 0 ? "user" : "assistant", createdAt: 1_000 + n,
  parts: [{ id: `m${n}_p`, kind: "text", text: n % 2 === 0 ? `第 ${n} 个问题：这个函数为什么会返回空值？` : `第 ${n} 条回答。\n\n检查调用方传入的参数，空字符串会被当作缺省值处理。` }],
}));

async function control(engineUrl, action, body) {
  const response = await fetch(`${engineUrl}/__fixture/${action}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  assert.equal(response.status, 200, `the fake engine refused ${action}`);
  return response.json();
}

/** The run's processes whose names match `pattern`, with their memory. */
const processes = (pattern) => runningProcesses(pattern, { memory: true });
const WEB_PROCESS = /^WebKitWebProces/;
/** Each web process's memory by pid. */
const webProcesses = () => new Map(processes(WEB_PROCESS).map((entry) => [entry.pid, entry.pssMB]));
/**
 * How much the web processes alive now grew since the reading `from` (one that started since
 * counts whole). One that ended meanwhile is left out: the app's start-up splash has a web process
 * of its own that can end during a run, and its memory handed back is not the page's doing.
 */
const growthSince = (from) => [...webProcesses()].reduce((sum, [pid, mb]) => sum + mb - (from.get(pid) ?? 0), 0);

/**
 * How much the web process grew since the reading `from`: right away, and what stays once the page
 * rests (the least of a few seconds' readings): memory of garbage the engine has not collected or
 * handed back yet is not memory the page keeps.
 */
async function webProcessGrowth(from) {
  const now = growthSince(from);
  let kept = now;
  for (let reading = 0; reading < SETTLE_READINGS; reading += 1) {
    await sleep(SETTLE_READING_MS);
    kept = Math.min(kept, growthSince(from));
  }
  return { webProcessGrowthMB: now, keptGrowthMB: kept };
}

/** The share of one core the processes matching `pattern` use over `ms`. */
async function cpuShare(pattern, ms) {
  const before = processes(pattern);
  const from = Date.now();
  await sleep(ms);
  const after = processes(pattern);
  const used = after.reduce((sum, entry) => sum + entry.cpu - (before.find((old) => old.pid === entry.pid)?.cpu ?? 0), 0);
  return { share: used / ((Date.now() - from) / 1000), processes: after.map((entry) => entry.name) };
}

// In each page alike: when the send button is clicked and the reply's first text painted, and for
// every key pressed in the field the time until its character is painted.
const INSTRUMENT = `
  const [field, send, reply] = arguments;
  const bench = window.__bench = { sendAt: null, firstText: null, keys: [], rowsUnmounted: 0 };
  // Whether the page is inside an animation frame's callbacks: set by the first callback of each
  // frame (this loop's, registered a frame ahead of any the page adds), cleared by a resize
  // observation of a hidden probe it resizes, which the frame delivers after every callback.
  let inFrame = false;
  const probe = document.createElement("div");
  probe.style.cssText = "position:fixed;left:0;top:0;height:1px;width:1px;visibility:hidden;pointer-events:none";
  document.body.append(probe);
  new ResizeObserver(() => (inFrame = false)).observe(probe);
  const frameLoop = () => {
    inFrame = true;
    probe.style.width = probe.style.width === "1px" ? "2px" : "1px";
    requestAnimationFrame(frameLoop);
  };
  requestAnimationFrame(frameLoop);
  const painted = (from, record) => {
    const done = () => record(performance.now() - from);
    if (inFrame) setTimeout(done);
    else requestAnimationFrame(() => setTimeout(done));
  };
  document.addEventListener("click", (event) => {
    if (event.target.closest && event.target.closest(send)) {
      bench.sendAt = event.timeStamp;
      bench.keys = [];
    }
  }, true);
  new MutationObserver(() => {
    if (bench.sendAt === null || bench.firstText !== null) return;
    const shown = document.querySelector(reply);
    if (!shown || shown.textContent.trim() === "") return;
    bench.firstText = -1;
    painted(bench.sendAt, (ms) => (bench.firstText = ms));
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  // Rows the transcript's list takes out while the reply streams (each comes back with its
  // Markdown and measuring if it was only scrolled past by the list following the reply).
  const list = document.querySelector("[data-message-scroller]");
  if (list) new MutationObserver((records) => {
    if (bench.sendAt === null) return;
    for (const record of records) {
      for (const node of record.removedNodes) if (node.nodeType === 1 && (node.matches("[data-row-id]") || node.querySelector("[data-row-id]"))) bench.rowsUnmounted += 1;
    }
  }).observe(list, { childList: true, subtree: true });
  let pressed = null;
  document.addEventListener("keydown", (event) => {
    if (bench.firstText !== null && event.target.matches && event.target.matches(field)) pressed = event.timeStamp;
  }, true);
  document.addEventListener("input", (event) => {
    if (pressed === null || !(event.target.matches && event.target.matches(field))) return;
    const from = pressed;
    pressed = null;
    painted(from, (ms) => bench.keys.push(ms));
  }, true);
`;
const BENCH = `return window.__bench;`;
// Opening a session: from the call (`start`, a statement) to its last message painted.
const openWatch = (start) => `
  const [last] = arguments;
  const bench = window.__open = { ms: null };
  const from = performance.now();
  // Looked for at each frame, before the frame's rendering: once there, that frame paints it.
  const check = () => {
    const row = document.querySelector(last);
    if (row && row.textContent.trim() !== "") return setTimeout(() => (bench.ms = performance.now() - from));
    requestAnimationFrame(check);
  };
  ${start}
  requestAnimationFrame(check);
`;

const VIEWPORT = `return { width: innerWidth, height: innerHeight };`;

/** Send, the first text, and the keys typed while the reply streams: the same steps on both sides. */
async function typingWhileStreaming(session, selectors) {
  await session.execute(INSTRUMENT, [selectors.field, selectors.send, selectors.reply]);
  const field = await session.findElement(selectors.field);
  await session.sendKeys(field, PROMPT);
  await session.clickInPage(await session.findElement(selectors.send));
  const sent = await wait("the reply's first text painted", () => session.execute(BENCH), (bench) => bench.firstText > 0);
  for (let key = 0; key < KEYS; key += 1) {
    await session.sendKeys(field, String.fromCharCode(97 + (key % 26)));
    await sleep(60);
  }
  const typed = await wait("every key painted", () => session.execute(BENCH), (bench) => bench.keys.length >= KEYS);
  const keys = typed.keys.map((ms) => round(ms));
  const sorted = [...keys].sort((a, b) => a - b);
  return { firstTextMs: sent.firstText, keys, keyMedianMs: sorted[Math.floor(sorted.length / 2)], keyWorstMs: sorted[sorted.length - 1], rowsUnmounted: typed.rowsUnmounted };
}

async function openLong(session, lastRow, start) {
  await session.execute(openWatch(start), [lastRow]);
  return (await wait("the long session's last message painted", () => session.execute("return window.__open;"), (open) => open.ms > 0)).ms;
}

async function appSide({ app, driver: driverPath, out }) {
  const home = privateHome();
  const facts = {};
  let session;
  let driver;
  let shellPid;
  try {
    driver = await startDriver(driverPath, home.env);
    session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: app, args: [AUTOMATION_SWITCH] } });
    const engine = await wait("the engine", () => readJson(join(home.dirs.fixture, "engine.json")), Boolean);
    shellPid = engine.shellPid;
    await wait("the signed-in home page", () => session.execute(`return Boolean(document.querySelector(".tovu-home-composer textarea"));`), Boolean);
    facts.viewport = await session.execute(VIEWPORT);
    log(`app: home page up, viewport ${facts.viewport.width}x${facts.viewport.height}`);

    // 4. Idle on the home page.
    await sleep(IDLE_SETTLE_MS);
    facts.idle = await cpuShare(/^(zuvi-desktop|WebKitWebProces|WebKitNetworkPr|WebKitGPUProces)/, IDLE_WINDOW_MS);

    // 1 and 2. A session with a little history; its next prompt streams the long reply.
    const { id } = await control(engine.url, "sessions", { workspace: WORKSPACE, title: "速度测试" });
    await control(engine.url, "transcript", { sessionId: id, messages: history(6) });
    await control(engine.url, "next-script", { sessionId: id, script: "stream-long" });
    await session.execute(`window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: arguments[0] }));`, [id]);
    const field = '[data-testid="session-composer"] [data-testid="mention-input"]';
    await wait("the session page", () => session.execute(`return Boolean(document.querySelector(arguments[0]) && document.querySelector('[data-row-id="t_m5_m5_p"]'));`, [field]), Boolean);
    Object.assign(facts, await typingWhileStreaming(session, { field, send: '[data-testid="session-composer"] [data-testid="composer-send"]', reply: '[data-row-id="t_msg_asst_s1_p_text"] [data-markdown-view]' }));
    log(`app: first text ${facts.firstTextMs.toFixed(1)} ms, keys median ${facts.keyMedianMs.toFixed(1)} ms, rows unmounted while streaming ${facts.rowsUnmounted}`);

    // 3. The long session, opened from the window's event, then read back to its first message.
    const long = await control(engine.url, "sessions", { workspace: WORKSPACE, title: "一万条消息" });
    await control(engine.url, "transcript", { sessionId: long.id, messages: history(LONG_SESSION) });
    const grownFrom = webProcesses();
    facts.openMs = await openLong(session, `[data-row-id="t_m${LONG_SESSION - 1}_m${LONG_SESSION - 1}_p"]`,
      `window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: ${JSON.stringify(long.id)} }));`);
    let maxRows = 0;
    const scrollFrom = Date.now();
    await wait("the first message after scrolling up through every page", async () => {
      const seen = await session.execute(`
        const scroller = document.querySelector("[data-message-scroller]");
        if (scroller) scroller.scrollTop = 0;
        return { rows: scroller ? scroller.querySelectorAll("[data-row-id]").length : 0, first: Boolean(document.querySelector('[data-row-id="u_m0"]')) };
      `);
      maxRows = Math.max(maxRows, seen.rows);
      return seen;
    }, (seen) => seen.first, 300_000);
    const scrolledMs = Date.now() - scrollFrom;
    facts.scrolledUp = { maxRows, scrolledMs, ...(await webProcessGrowth(grownFrom)) };
    log(`app: opened in ${facts.openMs.toFixed(1)} ms; at the first message: ${JSON.stringify(facts.scrolledUp)}`);
    return facts;
  } finally {
    await endRun({ out, facts, session, shellPid, home, driver, log });
  }
}

// The bare page: a textarea, a button and a plain list of divs, fed by the engine's event stream.
const BARE_PAGE = `<!doctype html><html lang="zh"><head><meta charset="utf-8"><title>Bare</title>
<style>body{margin:0;font:15px sans-serif;display:flex;flex-direction:column;height:100vh}#list{flex:1;overflow:auto;padding:8px}#list div{margin:6px 0;white-space:pre-wrap}textarea{height:60px}</style></head>
<body><div id="list"></div><textarea id="field"></textarea><button id="send">发送</button>
<script>
const engine = new URLSearchParams(location.search).get("engine");
let session = null;
const list = document.getElementById("list");
const row = (id, text) => { const div = document.createElement("div"); div.id = id; div.textContent = text; list.append(div); return div; };
const textOf = (message) => message.parts.map((part) => part.text ?? "").join("");
new EventSource(engine + "/agent/events").onmessage = (event) => {
  const frame = JSON.parse(event.data);
  if (frame.sessionId !== session || frame.type !== "message.delta") return;
  const id = "r_" + frame.data.messageId;
  const target = document.getElementById(id) ?? row(id, "");
  target.textContent += frame.data.delta;
  list.scrollTop = list.scrollHeight;
};
document.getElementById("send").onclick = () => {
  const field = document.getElementById("field");
  row("u_" + Date.now(), field.value);
  fetch(engine + "/agent/sessions/" + session + "/prompt", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ text: field.value, clientRequestId: "bare-" + Date.now() }) });
  field.value = "";
};
window.openSession = async (id, all) => {
  session = id;
  list.replaceChildren();
  let page = await (await fetch(engine + "/agent/sessions/" + id + "/messages")).json();
  for (const message of page.messages) row("r_" + message.id, textOf(message));
  list.scrollTop = list.scrollHeight;
  while (all && page.nextCursor) {
    page = await (await fetch(engine + "/agent/sessions/" + id + "/messages?cursor=" + encodeURIComponent(page.nextCursor))).json();
    list.prepend(...page.messages.map((message) => { const div = document.createElement("div"); div.id = "r_" + message.id; div.textContent = textOf(message); return div; }));
  }
  if (all) {
    list.scrollTop = 0;
    window.allLoaded = true;
  }
};
</script></body></html>`;

/** Gives the bare page's window the app's viewport, as near as the window manager allows. */
async function matchViewport(session, target) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const shown = await session.execute(VIEWPORT);
    if (shown.width === target.width && shown.height === target.height) return shown;
    const rect = await session.windowRect();
    await session.setWindowRect({ width: rect.width + target.width - shown.width, height: rect.height + target.height - shown.height });
    await sleep(200);
  }
  return session.execute(VIEWPORT);
}

async function bareSide({ driver: driverPath, out }, viewport) {
  const frontend = new URL("../frontend/", import.meta.url);
  const { startFakeServices } = await import(pathToFileURL(join(frontend.pathname, "../tests/fixtures/fake-services/index.mjs")).href);
  const site = createServer((req, res) => res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(BARE_PAGE));
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${site.address().port}`;
  const fakes = await startFakeServices({ services: ["engine"], origins: [origin] });
  const engineUrl = fakes.services.engine.url;
  const home = privateHome();
  const facts = {};
  let driver;
  let session;
  try {
    driver = await startDriver(driverPath, home.env);
    session = await Session.create(driver.base, { "webkitgtk:browserOptions": { binary: MINI_BROWSER, args: ["--automation"] } });
    await session.navigate(`${origin}/?engine=${encodeURIComponent(engineUrl)}`);
    await wait("the bare page", () => session.execute(`return typeof window.openSession === "function";`), Boolean);
    facts.viewport = await matchViewport(session, viewport);
    log(`bare: viewport ${facts.viewport.width}x${facts.viewport.height}`);
    await sleep(IDLE_SETTLE_MS);
    facts.idle = await cpuShare(/^(MiniBrowser|WebKitWebProces|WebKitNetworkPr|WebKitGPUProces)/, IDLE_WINDOW_MS);

    const { id } = await control(engineUrl, "sessions", { workspace: WORKSPACE });
    await control(engineUrl, "transcript", { sessionId: id, messages: history(6) });
    await control(engineUrl, "next-script", { sessionId: id, script: "stream-long" });
    await session.execute(`return window.openSession(arguments[0], false);`, [id]);
    Object.assign(facts, await typingWhileStreaming(session, { field: "#field", send: "#send", reply: "#r_msg_asst_s1" }));

    const long = await control(engineUrl, "sessions", { workspace: WORKSPACE });
    await control(engineUrl, "transcript", { sessionId: long.id, messages: history(LONG_SESSION) });
    const grownFrom = webProcesses();
    facts.openMs = await openLong(session, `#r_m${LONG_SESSION - 1}`, `window.openSession(${JSON.stringify(long.id)}, false);`);
    await session.execute(`window.openSession(arguments[0], true); return true;`, [long.id]);
    await wait("every page of the long session", () => session.execute(`return window.allLoaded === true;`), Boolean, 300_000);
    facts.scrolledUp = { maxRows: await session.execute(`return document.querySelectorAll("#list div").length;`), ...(await webProcessGrowth(grownFrom)) };
    log(`bare: ${JSON.stringify(facts)}`);
    return facts;
  } finally {
    if (session) await session.delete().catch(() => undefined);
    if (driver) driver.child.kill("SIGTERM");
    rmSync(home.root, { recursive: true, force: true });
    await fakes.close();
    site.close();
    void out;
  }
}

const round = (value, digits = 1) => Number(value.toFixed(digits));
/** One figure: the app's, the bare page's, their ratio (none when the bare one is 0), and whether it meets its goal. */
function figure(name, unit, app, bare, goal, met) {
  // Three significant digits: a ratio far below 1 (row elements against a list with no window) stays visible.
  const ratio = bare > 0 ? Number((app / bare).toPrecision(3)) : null;
  return { name, unit, app: round(app, 2), bare: round(bare, 2), ratio, goal, met: met(app, ratio) };
}

function printTable(figures) {
  const rows = [["figure", "app", "bare", "ratio", "goal", "met"], ...figures.map((entry) => [
    `${entry.name} (${entry.unit})`, String(entry.app), String(entry.bare), entry.ratio === null ? "-" : `${entry.ratio}x`, entry.goal, entry.met ? "yes" : "NO",
  ])];
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
  for (const row of rows) console.log(row.map((cell, column) => (column === 0 ? cell.padEnd(widths[column]) : cell.padStart(widths[column]))).join("  "));
}

await runScript("bench", async (options) => {
  rmSync(options.out, { recursive: true, force: true });
  mkdirSync(options.out, { recursive: true });
  const app = await appSide(options);
  const bare = await bareSide(options, app.viewport);
  const figures = [
    figure("send -> first text painted", "ms", app.firstTextMs, bare.firstTextMs, "ratio <= 1.3", (_, ratio) => ratio !== null && ratio <= 1.3),
    figure("key -> painted while streaming, median", "ms", app.keyMedianMs, bare.keyMedianMs, "ratio <= 1.25", (_, ratio) => ratio !== null && ratio <= 1.25),
    figure("key -> painted while streaming, worst", "ms", app.keyWorstMs, bare.keyWorstMs, "app <= 50", (value) => value <= 50),
    figure("open 10,000 messages -> last painted", "ms", app.openMs, bare.openMs, "ratio <= 2", (_, ratio) => ratio !== null && ratio <= 2),
    figure("scrolled to the first message: row elements", "count", app.scrolledUp.maxRows, bare.scrolledUp.maxRows, "app <= 80", (value) => value <= 80),
    figure("scrolled to the first message: web process growth kept", "MB", app.scrolledUp.keptGrowthMB, bare.scrolledUp.keptGrowthMB, "app <= 60", (value) => value <= 60),
    figure("  (right at the first message)", "MB", app.scrolledUp.webProcessGrowthMB, bare.scrolledUp.webProcessGrowthMB, "-", () => true),
    figure("idle home page", "% of a core", app.idle.share * 100, bare.idle.share * 100, "app <= 3", (value) => value <= 3),
  ];
  const report = { viewport: app.viewport, bareViewport: bare.viewport, keySamples: { app: app.keys, bare: bare.keys }, figures };
  writeFileSync(join(options.out, "report.json"), `${JSON.stringify(report, null, 2)}\n`);
  printTable(figures);
  const timings = [app.firstTextMs, bare.firstTextMs, app.keyMedianMs, bare.keyMedianMs, app.keyWorstMs, bare.keyWorstMs, app.openMs, bare.openMs];
  assert.ok(timings.every((value) => Number.isFinite(value) && value > 0), `a time cannot be right: ${JSON.stringify(timings)}`);
  // Processor time comes in ticks of 10 ms: a quiet bare page may well show none at all.
  assert.ok([app.idle.share, bare.idle.share].every((value) => Number.isFinite(value) && value >= 0), "an idle share cannot be right");
  assert.ok(app.keys.length === KEYS && bare.keys.length === KEYS, "a key typed while the reply streamed was not measured");
  assert.ok([app.scrolledUp, bare.scrolledUp].every((up) => Number.isFinite(up.keptGrowthMB) && up.keptGrowthMB > 0), "a memory growth cannot be right: ten thousand messages were read");
  assert.ok(app.scrolledUp.maxRows > 0 && bare.scrolledUp.maxRows === LONG_SESSION, "the long session was not read to its first message");
});
