#!/usr/bin/env node
// End to end in the real shell: zuvi-desktop under the test's X display, started by WebKit's
// WebDriver with the automation switch, supervising the fake daemon and engine placed beside
// it. The test follows the main window from start-up to the page the user sees, saves a
// screenshot at each step and checks that it is not blank and that the page shows the
// expected elements and text.
//
//   node shell_e2e.mjs --app <folder>/zuvi-desktop --driver /usr/bin/WebKitWebDriver --out <dir>
//
// <folder> holds zuvi-desktop with `zuvi-daemon` and `zuvi-engine` launchers of the fakes.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { answerThroughEngine, checkedScreenshot as takeScreenshot, endRun, privateHome, startDriver } from "./app_run.mjs";
import { waitFor as waitForState } from "./processes.mjs";
import { Session } from "./webdriver.mjs";
import { checkRemoteImages } from "./remote_images.mjs";
import { checkReplyImage } from "./reply_image.mjs";

const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
const WAIT_MS = Number(process.env.ZUVI_E2E_WAIT_MS ?? 30_000);

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i]?.replace(/^--/, "");
    if (!["app", "driver", "out"].includes(key) || argv[i + 1] === undefined) throw new Error(`bad argument ${argv[i]}`);
    options[key] = argv[i + 1];
  }
  for (const key of ["app", "driver", "out"]) if (!options[key]) throw new Error(`--${key} is required`);
  return options;
}

const log = (text) => process.stdout.write(`[e2e] ${text}\n`);
const waitFor = (what, probe, accept, limitMs = WAIT_MS) => waitForState(what, probe, accept, limitMs);

function readJson(path) {
  return JSON.parse(readFileSync(path, "utf8"));
}

const checkedScreenshot = (session, out, name, options) => takeScreenshot(session, out, name, { log, ...options });

// What the page shows, read inside the page. The start-up splash counts as shown while its
// element is there and not fading out.
const PROBE = `
  const root = document.getElementById("root");
  const splash = document.getElementById("zuvi-preload-splash") ?? document.querySelector(".zuvi-startup-splash");
  // Whether the element is what the user sees at its centre (nothing covers it).
  const onTop = (selector) => {
    const element = document.querySelector(selector);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return Boolean(hit && element.contains(hit));
  };
  const video = document.getElementById("zuvi-preload-video");
  let seen = null;
  try { seen = localStorage.getItem("zuvi:startup-splash-seen"); } catch {}
  return {
    url: location.href,
    readyState: document.readyState,
    rootChildren: root ? root.childElementCount : -1,
    text: document.body ? document.body.innerText.slice(0, 4000) : "",
    testIds: [...document.querySelectorAll("[data-testid]")].map((element) => element.getAttribute("data-testid")),
    splash: !splash || Number(getComputedStyle(splash).opacity) < 0.01 ? "gone" : splash.classList.contains("is-exiting") ? "exiting" : "showing",
    splashVideo: video ? video.getAttribute("src") : null,
    videoState: video ? { ready: video.readyState, time: video.currentTime, paused: video.paused, error: video.error ? video.error.code : 0 } : null,
    splashSkipped: window.__ZUVI_STARTUP_VIDEO_SKIPPED__ ?? null,
    splashClip: window.__ZUVI_STARTUP_VIDEO_SRC__ ?? null,
    splashViewClip: new URLSearchParams(location.search).get("clip"),
    splashSeen: seen,
    brokenImages: [...document.images].filter((image) => image.complete && image.naturalWidth === 0).map((image) => image.getAttribute("src")),
    overlays: [...document.querySelectorAll("body *")]
      .filter((element) => {
        const style = getComputedStyle(element);
        return style.position === "fixed" && Number(style.zIndex) >= 1000 && Number(style.opacity) > 0 && style.visibility !== "hidden";
      })
      .map((element) => element.id || String(element.className)),
    signIn: onTop(".zuvi-auth-guard.zuvi-auth-login .zuvi-login-card"),
    workspace: onTop(".tovu-agent"),
    checking: Boolean(document.querySelector(".zuvi-auth-guard.zuvi-auth-checking")),
    desktop: window.__ZUVI_DESKTOP__ ?? null,
  };
`;
// Whether an element's text is drawn with real glyphs: its text is drawn on a canvas in the
// element's own font, and so is a stand-in of as many unassigned code points (spaces kept),
// which every font draws as its missing-glyph box. Without a font that holds the text's
// characters, both drawings are the same boxes.
const GLYPH_PROBE = `
  const element = document.querySelector(arguments[0]);
  if (!element) return { error: "no element matches " + arguments[0] };
  const style = getComputedStyle(element);
  const font = style.fontStyle + " " + style.fontWeight + " 40px " + style.fontFamily;
  const text = element.textContent.trim();
  const standIn = [...text].map((character) => (/\\s/.test(character) ? character : "\\u0378")).join("");
  const draw = (line) => {
    const canvas = document.createElement("canvas");
    canvas.width = 400;
    canvas.height = 80;
    const context = canvas.getContext("2d");
    context.font = font;
    context.textBaseline = "middle";
    context.fillText(line, 8, 40);
    const alpha = [];
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < pixels.length; i += 4) alpha.push(pixels[i]);
    return alpha;
  };
  const drawn = draw(text);
  const boxes = draw(standIn);
  return {
    text,
    font,
    inked: drawn.filter((value) => value > 0).length,
    differing: drawn.filter((value, i) => Math.abs(value - boxes[i]) > 32).length,
  };
`;
// Holds the splash's clip still once it has played `arguments[0]` seconds (the logo is in full
// view by then), so that the screenshot catches the clip however long taking it lasts on a
// loaded machine; RESUME_SPLASH lets it play on to its end.
const SPLASH_VIDEO = `document.getElementById("zuvi-preload-video") ?? document.querySelector(".zuvi-startup-video")`;
const HOLD_SPLASH = `
  const video = ${SPLASH_VIDEO};
  if (!video) return { error: "no splash video" };
  return new Promise((resolve) => {
    const hold = () => {
      if (video.currentTime < arguments[0] && !video.ended) return;
      video.removeEventListener("timeupdate", hold);
      video.pause();
      resolve({ time: video.currentTime, ended: video.ended });
    };
    video.addEventListener("timeupdate", hold);
    hold();
  });
`;
const RESUME_SPLASH = `
  const video = ${SPLASH_VIDEO};
  return video ? video.play().then(() => true) : false;
`;
// The home page: its composer's field, what it holds, and where the page is.
const HOME_FIELD = ".tovu-home-composer textarea";
const HOME_PROBE = `
  const field = document.querySelector(${JSON.stringify(HOME_FIELD)});
  return { url: location.href, composer: Boolean(field), text: field ? field.value : null };
`;
const HOME_PROMPT = "修一下登录页的手机号校验";
const ENTER_KEY = "\uE007";
// The one-turn script's first reply, its final reply and the title it generates once the turn
// is over (listed in the sidebar): together they say the turn played to its end on screen.
const FIRST_REPLY = "我来检查登录页，并修正手机号的校验。";
const FINAL_REPLY = "已修正校验";
const FINAL_TITLE = "修正登录页手机号校验";
// The session page during the follow-up turn: where its list is, whether it follows, and which of
// the turn's rows are on screen (inside the list's visible box).
const SESSION_FIELD = '[data-testid="session-composer"] [data-testid="mention-input"]';
const FOLLOW_UP_PROMPT = "写一个 hello world";
const FOLLOW_PROBE = `
  const scroller = document.querySelector("[data-message-scroller]");
  const field = document.querySelector(${JSON.stringify(SESSION_FIELD)});
  const inView = (selector) => {
    const element = scroller && scroller.querySelector(selector);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    return box.height > 0 && box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
  };
  const endInView = (selector) => {
    const element = scroller && scroller.querySelector(selector);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    return box.bottom <= view.bottom + 1 && box.bottom > view.top;
  };
  const reply = scroller && scroller.querySelector('[data-row-id="t_msg_asst_f1_p_text"]');
  return {
    field: field ? field.value : null,
    scrollTop: scroller ? scroller.scrollTop : -1,
    scrollHeight: scroller ? scroller.scrollHeight : -1,
    following: document.querySelector("[data-message-list]")?.getAttribute("data-following") === "true",
    backToBottom: Boolean(document.querySelector("[data-back-to-bottom]")),
    started: Boolean(reply),
    replyText: reply ? reply.textContent : "",
    replyEndInView: endInView('[data-row-id="t_msg_asst_f1_p_text"]') && (reply ? reply.textContent.includes("完成后请允许写入") : false),
    permissionInView: inView('[data-row-type="marker-permission"]'),
    // The write's row: its own tool row, or the group row holding it in the collapsed verbosity.
    toolInView: endInView('[data-row-id$="c_call_write_f1"]'),
    idle: !document.querySelector("[data-busy-row]"),
  };
`;
const fixtureControl = async (base, action, body) => {
  const response = await fetch(`${base}/__fixture/${action}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `the fixture refused ${action}`);
};
const fixtureRequests = async (base) => (await fetch(`${base}/__fixture/requests`)).json();
const SIGN_IN_BUTTON = ".zuvi-auth-login .zuvi-login-btn:not(.zuvi-login-btn-secondary)";

// The sidebar as the user sees it: its presentation, whether it has finished sliding, the
// session titles it lists, and what the window's router and the agent pane show.
const SIDEBAR_PROBE = `
  const slot = document.getElementById("zuvi-agent-sidebar");
  const has = (name) => Boolean(slot && slot.classList.contains("tovu-agent-sidebar-slot--" + name));
  const pane = document.querySelector("[data-agent-content-route]");
  return {
    path: location.pathname,
    docked: has("docked"),
    open: has("open"),
    still: Boolean(slot) && slot.getAnimations().every((animation) => animation.playState !== "running"),
    titles: [...document.querySelectorAll("#zuvi-agent-sidebar [data-session-id] .tovu-session-title")].map((element) => element.textContent),
    pane: pane ? pane.getAttribute("data-agent-content-route") : null,
    settings: Boolean(document.querySelector("[data-agent-standalone-route][data-settings-route] .tovu-settings-frame")),
    settingsShown: (() => {
      const frame = document.querySelector("[data-settings-route]");
      if (!frame) return false;
      const box = frame.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return Boolean(hit && frame.contains(hit));
    })(),
  };
`;
const SIDEBAR_TOGGLE = ".zuvi-window-chrome-agent-toggle";
const SESSION_WORKSPACE = "/work/季度报告";

async function run({ app, driver: driverPath, out }) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  for (const name of ["zuvi-daemon", "zuvi-engine"]) {
    assert.ok(existsSync(join(app, "..", name)), `${name} is missing beside ${app}`);
  }
  const home = privateHome();
  const facts = { steps: [] };
  let session;
  let driver;
  let shellPid;
  try {
    driver = await startDriver(driverPath, home.env);
    log("driver ready; starting zuvi-desktop");
    session = await Session.create(driver.base, {
      "webkitgtk:browserOptions": { binary: app, args: [AUTOMATION_SWITCH] },
    });

    // 1. The shell started its services: both fakes listen on the ports it chose.
    const daemon = await waitFor("the daemon", () => readJson(join(home.dirs.fixture, "daemon.json")), Boolean);
    const engine = await waitFor("the engine", () => readJson(join(home.dirs.fixture, "engine.json")), Boolean);
    shellPid = daemon.shellPid;
    assert.equal(engine.shellPid, shellPid, "the engine and the daemon have different parents");
    const health = await (await fetch(`${daemon.url}/health`)).json();
    assert.equal(health.ok, true);
    log(`services up: daemon ${daemon.url}, engine ${engine.url}, shell pid ${shellPid}`);
    // Sessions the engine already has when the workspace opens (its fixture control).
    const createSession = async (title) => {
      const answer = await fetch(`${engine.url}/__fixture/sessions`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ workspace: SESSION_WORKSPACE, title }),
      });
      assert.equal(answer.status, 200, "the fake engine did not create a session");
      return answer.json();
    };
    const sessions = [await createSession("整理第三季度销售数据"), await createSession("给客户写一封跟进邮件")];
    // Every session the page creates plays the one-turn script on its first prompt.
    await fixtureControl(engine.url, "config", { sessionScript: "turn-basic" });

    // 2. The first start plays the splash with one of the clips, records that it was seen and
    //    ends at the sign-in gate: no one is signed in, so the login panel covers the window.
    const atGate = (probe) => probe.splash === "gone" && probe.signIn && !probe.workspace;
    const atWorkspace = (probe) => probe.splash === "gone" && probe.workspace && !probe.signIn;
    const gate = await waitFor(
      "the sign-in gate after the splash",
      () => session.execute(PROBE),
      (probe) => probe.url.startsWith("zuvi-desktop://localhost/") && atGate(probe),
    );
    assert.equal(gate.splashSkipped, false, "the first start skipped the splash");
    assert.match(gate.splashClip ?? "", /^\/startup\/startup-[1-7]\.mp4$/);
    assert.equal(gate.splashSeen, "1", "the splash did not record that it was seen");
    assert.match(gate.url, /\/agent/, "the main window did not end on the agent route");
    assert.deepEqual(gate.brokenImages, [], "images of the sign-in gate do not load");
    assert.match(gate.text, /登 录/);
    // Chinese is the default language: the sign-in button's label must not be missing-glyph boxes.
    const glyphs = await session.execute(GLYPH_PROBE, [SIGN_IN_BUTTON]);
    log(`sign-in label ${JSON.stringify(glyphs)}`);
    assert.ok(glyphs.inked > 0, `the sign-in label draws nothing: ${JSON.stringify(glyphs)}`);
    assert.ok(
      glyphs.differing > glyphs.inked / 10,
      `the sign-in label is drawn as missing-glyph boxes (no font for its characters): ${JSON.stringify(glyphs)}`,
    );
    facts.signInGlyphs = glyphs;
    facts.steps.push({ step: "sign-in gate", probe: gate, screenshot: await checkedScreenshot(session, out, "02-sign-in") });

    // 3. Once means once: a reload goes straight to the gate without a clip.
    await session.refresh();
    const reloaded = await waitFor(
      "the gate after a reload",
      () => session.execute(PROBE),
      (probe) => probe.readyState === "complete" && atGate(probe),
    );
    assert.equal(reloaded.splashSkipped, true, "the splash played again after a reload");
    facts.steps.push({ step: "reload", probe: reloaded });

    // 4. The splash itself, caught on a replay: without the seen mark a reload plays it again,
    //    with a clip other than the last one, in the shell's splash view laid over the page (a
    //    web process of its own); the page holds no clip and waits behind its splash layer.
    const pageHandle = await session.windowHandle();
    await session.execute(`localStorage.removeItem("zuvi:startup-splash-seen");`);
    await session.refresh();
    const replayed = Date.now();
    const since = () => `${((Date.now() - replayed) / 1000).toFixed(1)} s`;
    const waiting = await session.execute(PROBE);
    assert.equal(waiting.splashSkipped, false, "the replay skipped the splash");
    assert.match(waiting.splashClip ?? "", /^\/startup\/startup-[1-7]\.mp4$/);
    assert.notEqual(waiting.splashClip, gate.splashClip, "the replay chose the last clip again");
    const splashHandle = await waitFor(
      "the shell's splash view",
      async () => (await session.windowHandles()).find((handle) => handle !== pageHandle) ?? null,
      Boolean,
      15_000,
    );
    log(`splash view up after ${since()}`);
    await session.switchToWindow(splashHandle);
    const splash = await waitFor(
      "the splash view playing its clip",
      () => session.execute(PROBE),
      (probe) => probe.splash === "gone" || (probe.splash === "showing" && probe.videoState?.ready >= 2),
      15_000,
    );
    assert.equal(splash.splash, "showing", `the splash view ended before its clip played (${JSON.stringify(splash.videoState)})`);
    assert.equal(splash.splashViewClip, waiting.splashClip, "the splash view plays another clip than the page chose");
    assert.match(splash.url, /^zuvi-desktop:\/\/localhost\/splash\.html\?/);
    log(`its clip ready after ${since()}`);
    const held = await session.execute(HOLD_SPLASH, [1.2]);
    assert.equal(held.ended, false, `the clip ended before it could be held for the screenshot (${JSON.stringify(held)})`);
    const shot = await checkedScreenshot(session, out, "01-splash");
    log(`held and taken after ${since()}`);
    const after = await session.execute(PROBE);
    assert.equal(after.splash, "showing", "the splash left the screen while its screenshot was taken");
    await session.switchToWindow(pageHandle);
    const under = await session.execute(PROBE);
    assert.equal(under.splash, "showing", "the page's splash layer left while the splash view played");
    assert.equal(under.splashVideo, null, "the page loaded a clip itself while the splash view played");
    facts.steps.push({ step: "splash", probe: splash, held, after, under, screenshot: shot });
    await session.switchToWindow(splashHandle);
    await session.execute(RESUME_SPLASH);
    await session.switchToWindow(pageHandle);
    await waitFor("the gate after the replayed splash", () => session.execute(PROBE), (probe) => atGate(probe) && probe.splashSeen === "1");
    await waitFor("the splash view closed", () => session.windowHandles(), (handles) => handles.length === 1 && handles[0] === pageHandle);

    // 5. Signing in: the panel asks the daemon for a sign-in, hands its page to the system
    //    browser (the recorder), and waits; the account service finishing it (the daemon's
    //    fixture control) lets the gate through; the kernel gate asks the engine for its kernel
    //    and opens the workspace frame.
    await session.click(await session.findElement(SIGN_IN_BUTTON));
    const opened = await waitFor(
      "the sign-in page handed to the browser",
      () => (existsSync(home.opened) ? readFileSync(home.opened, "utf8").trim().split("\n") : []),
      (lines) => lines.some((line) => /[?&]state=/.test(line)),
      10_000,
    );
    facts.openedUrls = opened;
    const signInState = new URL(opened.find((line) => /[?&]state=/.test(line))).searchParams.get("state");
    const finished = await fetch(`${daemon.url}/__fixture/login`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ state: signInState }),
    });
    assert.equal(finished.status, 200, "the fake daemon did not take the finished sign-in");
    const workspace = await waitFor(
      "the workspace after signing in",
      () => session.execute(PROBE),
      (probe) => atWorkspace(probe),
    );
    assert.match(workspace.url, /\/agent/);
    const engineRequests = await (await fetch(`${engine.url}/__fixture/requests`)).json();
    assert.ok(
      engineRequests.some((entry) => entry.method === "GET" && entry.path === "/agent/health" && entry.headers.origin === "zuvi-desktop://localhost"),
      "the kernel gate never asked the engine for its kernel",
    );
    assert.deepEqual(workspace.brokenImages, [], "images of the workspace do not load");
    facts.steps.push({ step: "workspace", probe: workspace, screenshot: await checkedScreenshot(session, out, "03-workspace") });

    // 6. The page reached the fake daemon through the shell's runtime information, with the
    //    local token the daemon wrote (requests from the page carry the app's origin).
    const requests = await waitFor(
      "a page request to the daemon",
      async () => (await fetch(`${daemon.url}/__fixture/requests`)).json(),
      (list) => list.some((entry) => entry.headers.origin === "zuvi-desktop://localhost"),
      10_000,
    );
    facts.daemonRequests = requests.map((entry) => `${entry.method} ${entry.path}`);
    assert.ok(
      requests.some((entry) => entry.path === "/auth/status" && entry.query.state === signInState),
      "the login panel never asked the daemon about its sign-in",
    );
    const login = requests.find((entry) => entry.method === "POST" && entry.path === "/auth/login");
    assert.ok(login, "the daemon never saw the sign-in request");
    assert.equal(login.headers["x-zuvi-local-token"], daemon.localToken, "the sign-in request lacks the daemon's local token");
    log(`page requests seen by the daemon: ${facts.daemonRequests.join(", ")}`);

    // 7. A prompt typed into the home composer and sent becomes a session: the pending page
    //    hands it over, the session page shows it with the script's first reply and, once the
    //    script's permission and question are answered through the engine, its generated title.
    await waitFor("the home composer", () => session.execute(HOME_PROBE), (probe) => probe.composer);
    const field = await session.findElement(HOME_FIELD);
    await session.sendKeys(field, HOME_PROMPT);
    // Enter sends once the home page's model choice is ready; until then it does nothing.
    const sessionPath = await waitFor(
      "the session page of the sent prompt",
      async () => {
        const probe = await session.execute(HOME_PROBE);
        if (probe.composer && probe.text === HOME_PROMPT) await session.sendKeys(await session.findElement(HOME_FIELD), ENTER_KEY);
        return /\/agent\/session\/([^/?#]+)$/.exec(new URL(probe.url).pathname)?.[1] ?? null;
      },
      (id) => id !== null && id !== "__pending__",
    );
    log(`the prompt became session ${sessionPath}`);
    await answerThroughEngine(engine.url, [
      ["permissions", "perm_1", { decision: "once" }],
      ["questions", "q_1", { answer: { method: "手机验证码" } }],
    ], waitFor);
    // The message list draws only the rows near what it shows, and it follows the turn to its
    // end: on a short window the prompt may have left the page by the time the final reply
    // arrives, so each text counts once seen, and the list is scrolled back to its top for it.
    const turnTexts = [HOME_PROMPT, FIRST_REPLY, FINAL_REPLY, FINAL_TITLE];
    const seenTexts = new Set();
    const fromHome = await waitFor(
      "the session page with the prompt, both replies and the turn's title",
      async () => {
        const probe = await session.execute(PROBE);
        for (const text of turnTexts) if (probe.text.includes(text)) seenTexts.add(text);
        if (seenTexts.has(FINAL_REPLY) && !seenTexts.has(HOME_PROMPT)) {
          await session.execute(`document.querySelector("[data-message-scroller]")?.scrollTo(0, 0); return null;`);
        }
        return probe;
      },
      () => seenTexts.size === turnTexts.length,
    );
    assert.match(fromHome.url, new RegExp(`/agent/session/${sessionPath}$`));
    const prompts = ((await fixtureRequests(engine.url)) ?? []).filter((entry) => entry.method === "POST" && /^\/agent\/sessions\/[^/]+\/prompt$/.test(entry.path));
    assert.equal(prompts.length, 1, `the engine saw ${prompts.length} prompts`);
    assert.equal(prompts[0].body?.text, HOME_PROMPT);
    assert.equal(prompts[0].headers.origin, "zuvi-desktop://localhost");
    assert.equal(prompts[0].path, `/agent/sessions/${encodeURIComponent(sessionPath)}/prompt`);
    facts.steps.push({ step: "home prompt", probe: fromHome, screenshot: await checkedScreenshot(session, out, "04-home-prompt") });

    // 7b. A second prompt from the session composer, its reply outgrowing the window: the list
    //    follows the turn without the reader scrolling (no "回到底部"), so the reply's end and the
    //    permission card after it are on screen; once answered, the turn ends in view too.
    await fixtureControl(engine.url, "next-script", { sessionId: sessionPath, script: "turn-followup" });
    const sessionField = await session.findElement(SESSION_FIELD);
    await session.sendKeys(sessionField, FOLLOW_UP_PROMPT);
    await waitFor("the follow-up typed", () => session.execute(FOLLOW_PROBE), (probe) => probe.field === FOLLOW_UP_PROMPT);
    await session.sendKeys(sessionField, ENTER_KEY);
    const lostFollow = [];
    const streamed = await waitFor(
      "the follow-up's reply and permission card in view",
      async () => {
        const probe = await session.execute(FOLLOW_PROBE);
        if (probe.started && (!probe.following || probe.backToBottom)) lostFollow.push(probe);
        return probe;
      },
      (probe) => probe.replyEndInView && probe.permissionInView,
    );
    assert.deepEqual(lostFollow.slice(0, 2), [], "the list stopped following the streamed reply although nobody scrolled");
    assert.ok(streamed.scrollTop > 0, `the list sits at its top (${JSON.stringify(streamed)})`);
    facts.steps.push({ step: "follow-up streamed", probe: streamed, screenshot: await checkedScreenshot(session, out, "04b-follow-up-permission") });
    await waitFor("the follow-up's permission answered", async () => {
      const response = await fetch(`${engine.url}/agent/permissions/perm_f1`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ decision: "once" }),
      });
      return response.status;
    }, (status) => status === 200);
    const ended = await waitFor(
      "the follow-up's turn ended in view",
      () => session.execute(FOLLOW_PROBE),
      (probe) => probe.idle && probe.toolInView && probe.following && !probe.backToBottom,
    );
    assert.equal(ended.replyText.includes("Reply ready. Let's work on 写一个 hello world."), true, `the reply reads ${JSON.stringify(ended.replyText.slice(0, 120))}`);
    facts.steps.push({ step: "follow-up ended", probe: ended, screenshot: await checkedScreenshot(session, out, "04c-follow-up-ended") });

    // 8. The sidebar: the chrome's toggle brings the floating sidebar with the engine's sessions,
    //    one of them announced by the engine's event stream after the workspace opened.
    const later = await createSession("修复登录页的样式问题");
    const pushed = await fetch(`${engine.url}/__fixture/push`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ data: { type: "session.created", ts: Date.now(), data: later } }),
    });
    assert.equal(pushed.status, 200, "the fake engine did not take the pushed event");
    sessions.push(later);
    const titles = sessions.map((entry) => entry.title);
    await session.click(await session.findElement(SIDEBAR_TOGGLE));
    const listed = await waitFor(
      "the sidebar listing the sessions",
      () => session.execute(SIDEBAR_PROBE),
      (probe) => probe.open && probe.still && titles.every((title) => probe.titles.includes(title)),
    );
    facts.steps.push({ step: "sidebar", probe: listed, screenshot: await checkedScreenshot(session, out, "05-sidebar-sessions") });

    // 9. A session of the list opens in the agent pane; the float steps aside.
    const chosen = sessions[0];
    await session.clickInPage(await session.findElement(`#zuvi-agent-sidebar [data-session-id="${chosen.id}"] a`));
    const shown = await waitFor(
      "the chosen session in the agent pane",
      () => session.execute(SIDEBAR_PROBE),
      (probe) => probe.path === `/agent/session/${chosen.id}` && probe.pane === `/session/${chosen.id}` && !probe.open && probe.still,
    );
    facts.steps.push({ step: "session", probe: shown, screenshot: await checkedScreenshot(session, out, "06-session") });

    // 9b. Web images in a reply wait for a click; the page's content policy refuses the rest.
    facts.steps.push({
      step: "remote images",
      ...(await checkRemoteImages({
        session, engineUrl: engine.url, sessionId: chosen.id, fixtureControl, waitFor, log,
        screenshot: (name) => checkedScreenshot(session, out, name),
      })),
    });

    // 9c. A reply's picture opens in the image viewer.
    facts.steps.push({
      step: "reply image",
      ...(await checkReplyImage({
        session, engineUrl: engine.url, sessionId: chosen.id, fixtureControl, waitFor, log,
        screenshot: (name) => checkedScreenshot(session, out, name),
      })),
    });

    // 10. The account row's menu opens the settings over the session; going back returns to the
    //    session.
    await session.click(await session.findElement(SIDEBAR_TOGGLE));
    await waitFor("the sidebar again", () => session.execute(SIDEBAR_PROBE), (probe) => probe.open && probe.still);
    await session.clickInPage(await session.findElement('#zuvi-agent-sidebar [data-account-row] button[aria-haspopup="menu"]'));
    await waitFor("the account menu", () => session.execute(`return Boolean(document.querySelector('[data-account-entry="settings"]'));`), Boolean);
    await session.clickInPage(await session.findElement('#zuvi-agent-sidebar [data-account-entry="settings"]'));
    const settings = await waitFor(
      "the settings overlay",
      () => session.execute(SIDEBAR_PROBE),
      (probe) => probe.path.startsWith("/agent/settings") && probe.settings && probe.settingsShown && !probe.open && probe.still,
    );
    assert.equal(settings.pane, `/session/${chosen.id}`, "the agent pane left the session under the settings");
    facts.steps.push({ step: "settings", probe: settings, screenshot: await checkedScreenshot(session, out, "07-settings") });
    await session.back();
    const back = await waitFor(
      "the session after going back",
      () => session.execute(SIDEBAR_PROBE),
      (probe) => probe.path === `/agent/session/${chosen.id}` && !probe.settings,
    );
    facts.steps.push({ step: "back to the session", probe: back });

    // 11. A mini-app opened by the daemon shows in the app pane: its frame, on the app's own
    //     `notes.localhost` origin inside the secure app page, loads (no mixed-content block)
    //     and runs its script, which reports a message posted to it.
    await fixtureControl(daemon.url, "storage", {
      apps: [{ manifest: { id: "notes", name: "笔记", version: "1.0.0", ui: { entry: "index.html" } }, status: "stopped" }],
    });
    await fixtureControl(daemon.url, "push", { data: { type: "ext.ui.focus", pluginId: "notes" } });
    const frameProbe = `
      const frame = document.querySelector('#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="notes"]');
      if (!frame) return { frame: false };
      const box = frame.getBoundingClientRect();
      // What lies under the frame's corners and just outside them (the frame itself let through):
      // the app window's frame host exactly, whatever the workspace's font-size zoom.
      frame.style.pointerEvents = "none";
      const inHost = (x, y) => Boolean(document.elementFromPoint(x, y)?.closest(".zuvi-ext-window-frame-host"));
      const covers = [[box.left + 3, box.top + 3], [box.right - 3, box.bottom - 3]].every(([x, y]) => inHost(x, y));
      const beyond = [[box.left - 4, box.top + 20], [box.left + 20, box.top - 4]].some(([x, y]) => inHost(x, y));
      frame.style.pointerEvents = "auto";
      return { frame: true, src: frame.src, loaded: frame.dataset.zuviLoaded ?? null, width: box.width, left: box.left,
        covers, beyond, note: Boolean(document.querySelector(".zuvi-ext-window-loading")) };
    `;
    const docked = await waitFor(
      "the mini-app's frame loaded in the app pane",
      () => session.execute(frameProbe),
      (probe) => probe.frame && probe.loaded === "true" && !probe.note && probe.width > 100 && probe.covers && !probe.beyond,
    );
    assert.equal(new URL(docked.src).hostname, "notes.localhost");
    await session.execute(`
      const frame = document.querySelector('#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="notes"]');
      frame.contentWindow.postMessage({ type: "shell-e2e-probe" }, new URL(frame.src).origin);
    `);
    await waitFor(
      "the mini-app's script answering",
      async () => ((await fixtureRequests(daemon.url)) ?? []).filter((entry) => entry.method === "POST" && entry.path === "/ext/notes/ui/__messages"),
      (posts) => posts.some((entry) => entry.body?.data?.type === "shell-e2e-probe" && entry.body?.origin === "zuvi-desktop://localhost"),
    );
    facts.steps.push({ step: "mini-app", probe: docked, screenshot: await checkedScreenshot(session, out, "10-mini-app") });

    // 12. The apps page from the sidebar's "应用" entry: a market app installed from its card
    //     becomes an installed app with a user interface, the page leaves for the app pane, and
    //     the app's frame (on its own origin at the daemon's port, without the shell's bridge)
    //     shows its page and the theme the window told it.
    await fixtureControl(daemon.url, "market", {
      items: [{ id: "atlas", name: "地图册", version: "1.0.0", description: "城市与路线", author: "Zuvi", tags: [], downloads: 1234, rating: 4.7, stage: "release", visibility: "public" }],
    });
    await session.execute(`
      const entry = [...document.querySelectorAll("button")].find((button) => button.textContent.trim() === "应用");
      entry.click();
    `);
    const appsPage = await waitFor(
      "the apps page with the market app's card",
      () => session.execute(`return { path: location.pathname, card: Boolean(document.querySelector('[data-app-card="atlas"] [data-app-action="install"]')) };`),
      (probe) => probe.path.startsWith("/agent/apps") && probe.card,
    );
    facts.steps.push({ step: "apps page", probe: appsPage, screenshot: await checkedScreenshot(session, out, "11-apps") });
    await session.execute(`document.querySelector('[data-app-card="atlas"] [data-app-action="install"]').click();`);
    const appFrame = `const frame = document.querySelector('#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="atlas"]');`;
    const installedApp = await waitFor(
      "the installed app's frame in the app pane",
      () => session.execute(`${appFrame}
        return { path: location.pathname, frame: Boolean(frame), src: frame?.src ?? null, loaded: frame?.dataset.zuviLoaded ?? null,
          theme: document.documentElement.getAttribute("data-zuvi-theme") };`),
      (probe) => !probe.path.startsWith("/agent/apps") && probe.frame && probe.loaded === "true",
    );
    const src = new URL(installedApp.src);
    assert.equal(`${src.protocol}//${src.host}`, `http://atlas.localhost:${new URL(daemon.url).port}`);
    await session.switchToFrame(await session.findElement('#zuvi-plugin-iframe-keepalive-root iframe[data-plugin-id="atlas"]'));
    let inApp;
    try {
      inApp = await waitFor(
        "the app's own page with the window's theme",
        () => session.execute(`return { heading: document.querySelector("h1")?.textContent ?? null, appTheme: document.getElementById("theme")?.textContent ?? null,
          shellBridge: typeof window.__ZUVI_SHELL__ !== "undefined" };`),
        (probe) => probe.heading === "atlas" && typeof probe.appTheme === "string" && probe.appTheme.startsWith(`${installedApp.theme} /`),
      );
    } finally {
      await session.switchToParentFrame();
    }
    assert.equal(inApp.shellBridge, false, "the app's frame must not reach the shell's bridge");
    const appRequests = ((await fixtureRequests(daemon.url)) ?? [])
      .map((entry) => `${entry.method} ${entry.path}`)
      .filter((line) => /^(GET \/ext\/market\/download\/atlas|POST \/ext\/market\/install|POST \/ext\/atlas\/foreground|GET \/ext\/atlas\/ui\/)/.test(line));
    for (const expected of ["/ext/atlas/foreground", "/ext/atlas/ui/"]) {
      assert.ok(appRequests.some((line) => line.includes(expected)), `the daemon saw no ${expected} request`);
    }
    assert.ok(appRequests.some((line) => line.includes("/ext/market/download/atlas") || line.includes("/ext/market/install")), "the daemon saw no install");
    facts.appRequests = appRequests;
    facts.steps.push({ step: "app from the apps page", probe: { ...installedApp, ...inApp }, screenshot: await checkedScreenshot(session, out, "12-app") });

    // 13. Friends: a friend with a person thread, and a daemon that keeps pending sends durably
    //     (so the send is first sealed with WebCrypto into IndexedDB under the daemon's key).
    //     "好友消息" in the sidebar opens the friends pane listing the thread; typing "你好" and
    //     Enter sends it through the daemon, and the thread shows it delivered.
    const me = "10001";
    const friendThread = "person:20001";
    await fixtureControl(daemon.url, "friends/live", { durablePending: true, pendingStorageIdentity: "shell-e2e-pending" });
    await fixtureControl(daemon.url, "friends/seed", {
      friends: [{ userId: "20001", nickname: "阿明", remark: "", avatar: "", zuviId: "aming" }],
      conversations: {
        [friendThread]: {
          messages: [{ seq: 1, conversation: friendThread, peer: "20001", direction: "in", kind: "person.text", requestId: "r-shell-1",
            text: "晚上一起吃饭吗？", createdAt: new Date(Date.now() - 5 * 60_000).toISOString(), read: true, state: "delivered" }],
        },
      },
    });
    await session.execute(`
      const entry = [...document.querySelectorAll("button")].find((button) => button.textContent.trim() === "好友消息");
      entry.click();
    `);
    const friendsPane = '[data-builtin-pane="friends"]:not([hidden])';
    const FRIENDS_PROBE = `
      const pane = document.querySelector(${JSON.stringify(friendsPane)});
      const row = pane && pane.querySelector('.fc-row[data-conversation="${friendThread}"]');
      const field = pane && pane.querySelector("textarea.fc-input");
      const sent = pane ? [...pane.querySelectorAll(".fc-message-out")].filter((item) => item.querySelector(".fc-text")?.textContent === "你好") : [];
      return {
        pane: Boolean(pane),
        row: row ? row.querySelector(".fc-title")?.textContent ?? "" : null,
        selected: Boolean(row && row.hasAttribute("data-selected")),
        field: field ? { value: field.value, disabled: field.disabled } : null,
        sent: sent.map((item) => item.querySelector(".fc-delivery")?.textContent ?? item.getAttribute("data-phase") ?? ""),
        error: pane?.querySelector(".fc-error")?.textContent ?? null,
      };
    `;
    const friendsListed = await waitFor("the friends pane listing the thread", () => session.execute(FRIENDS_PROBE), (probe) => probe.pane && probe.row === "阿明");
    // The pane re-renders its rows and composer as its refreshes land: each element is found
    // again when it was replaced between finding and using it.
    await session.withElement(`${friendsPane} .fc-row[data-conversation="${friendThread}"]`, (row) => session.clickInPage(row));
    await waitFor("the thread open and writable", () => session.execute(FRIENDS_PROBE), (probe) => probe.selected && probe.field && !probe.field.disabled);
    const friendFieldCss = `${friendsPane} textarea.fc-input`;
    await session.withElement(friendFieldCss, (field) => session.sendKeys(field, "你好"));
    await waitFor("the draft typed", () => session.execute(FRIENDS_PROBE), (probe) => probe.field?.value === "你好");
    await session.withElement(friendFieldCss, (field) => session.sendKeys(field, ENTER_KEY));
    const delivered = await waitFor(
      "the message delivered in the thread",
      () => session.execute(FRIENDS_PROBE),
      (probe) => probe.sent.includes("已送达") && probe.field?.value === "",
    );
    assert.equal(delivered.error, null, `the friends pane shows an error: ${delivered.error}`);
    const friendRequests = (await fixtureRequests(daemon.url)) ?? [];
    const sends = friendRequests.filter((entry) => entry.method === "POST" && entry.path === "/frends/command" && entry.body?.operation === "send");
    assert.equal(sends.length, 1, "the daemon did not see exactly one send");
    assert.equal(sends[0].body.params?.to, "20001");
    assert.equal(sends[0].body.params?.text, "你好");
    assert.equal(sends[0].headers["x-zuvi-local-token"], daemon.localToken, "the send lacks the daemon's local token");
    assert.equal(sends[0].headers["x-zuvi-friend-owner"], me, "the send lacks the owner header");
    assert.ok(
      friendRequests.some((entry) => entry.path === "/frends/reception/pending-key"),
      "the pending send was never sealed under the daemon's key",
    );
    facts.steps.push({ step: "friends", probe: { ...friendsListed, ...delivered }, screenshot: await checkedScreenshot(session, out, "13-friends") });
  } catch (error) {
    if (session) {
      try {
        await checkedScreenshot(session, out, "failure").catch(() => undefined);
        facts.lastProbe = await session.execute(PROBE);
      } catch {
        // the session is gone
      }
    }
    throw error;
  } finally {
    await endRun({ out, facts, session, shellPid, home, driver, log });
  }
}

const options = parseArguments(process.argv.slice(2));
const started = Date.now();
try {
  await run(options);
  log(`passed in ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${options.out}`);
  process.exit(0);
} catch (error) {
  process.stderr.write(`[e2e] FAILED: ${error.stack ?? error}\n`);
  process.exit(1);
}
