// What the end-to-end runs of the real shell share: a private home for the app, the WebDriver,
// checked screenshots of its window, and the end of a run.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { colourStats, decodePng } from "./png.mjs";
import { freePort, sleep, stopProcess } from "./processes.mjs";
import { waitForDriver } from "./webdriver.mjs";

const NEXT_FRAMES = `return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));`;
// Fixed or overlaid elements on top of the page: named when a shot looks blank.
const OVERLAYS = `
  return [...document.querySelectorAll("body *")]
    .filter((element) => {
      const style = getComputedStyle(element);
      return style.position === "fixed" && Number(style.zIndex) >= 1000 && Number(style.opacity) > 0 && style.visibility !== "hidden";
    })
    .map((element) => element.id || String(element.className));
`;

// A private home with its own XDG folders: nothing of the user's (or another run's) instance,
// storage, settings or desktop entries is touched. URLs the app hands to "the system browser"
// go to a recorder instead of a real browser.
export function privateHome() {
  const root = mkdtempSync(join(tmpdir(), "zuvi-e2e-"));
  const dirs = {};
  for (const sub of ["data", "config", "cache", "state", "runtime", "fixture"]) {
    dirs[sub] = join(root, sub);
    mkdirSync(dirs[sub], { recursive: true, mode: 0o700 });
  }
  const opened = join(root, "opened-urls.txt");
  const recorder = join(root, "record-url.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  mkdirSync(join(dirs.data, "applications"), { recursive: true });
  writeFileSync(
    join(dirs.data, "applications", "zuvi-e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=zuvi-e2e-browser.desktop\nx-scheme-handler/https=zuvi-e2e-browser.desktop\n",
  );
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (key === "HOME" || key.startsWith("XDG_") || key.startsWith("ZUVI_")) continue;
    env[key] = value;
  }
  Object.assign(env, {
    HOME: root,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: dirs.runtime,
    ZUVI_DESKTOP_ENV: "stable",
    ZUVI_FIXTURE_STATE_DIR: dirs.fixture,
  });
  // WebKit's sandbox cannot start as root; only then is it switched off.
  if (process.getuid?.() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
  return { root, dirs, env, opened };
}

// Saves a screenshot of the window and checks it is not blank: several distinct colours, no
// single colour covering (nearly) everything. What is painted can trail the page's state, so a
// blank-looking shot is retaken (after a page round trip) for up to `settleMs` before failing.
export async function checkedScreenshot(session, out, name, { maxDominant = 0.995, settleMs = 5_000, log = () => {} } = {}) {
  const deadline = Date.now() + settleMs;
  for (;;) {
    // Two animation frames in the page first, so the shot shows the page's current state.
    await session.execute(NEXT_FRAMES);
    const bytes = await session.screenshot();
    const path = join(out, `${name}.png`);
    writeFileSync(path, bytes);
    const image = decodePng(bytes);
    const stats = colourStats(image);
    const problem =
      image.width < 200 || image.height < 200
        ? `the screenshot is ${image.width}x${image.height}`
        : stats.distinct < 8
          ? `only ${stats.distinct} distinct colours; the window looks blank`
          : stats.dominantShare >= maxDominant
            ? `one colour covers ${(stats.dominantShare * 100).toFixed(2)}% of the window`
            : null;
    if (!problem || Date.now() >= deadline) {
      log(`screenshot ${name}.png: ${image.width}x${image.height}, ${stats.distinct} colours, dominant ${(stats.dominantShare * 100).toFixed(1)}%`);
      assert.ok(!problem, `${name}: ${problem}`);
      return { path, ...stats };
    }
    log(`${name}: ${problem}; overlays now ${JSON.stringify(await session.execute(OVERLAYS))}`);
    await sleep(200);
  }
}

/** Starts WebKit's WebDriver on a free port with the app's environment; answers when it is ready. */
export async function startDriver(driverPath, env) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(driverPath, [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: ["ignore", "pipe", "pipe"] });
  const output = [];
  child.stdout.on("data", (chunk) => output.push(chunk));
  child.stderr.on("data", (chunk) => output.push(chunk));
  await waitForDriver(base, 10_000);
  return { base, child, output };
}

/**
 * Ends a run whatever its outcome: writes its facts, ends the WebDriver session, the shell and
 * the fake services (by the facts they wrote), the driver (keeping its log) and the private home.
 */
export async function endRun({ out, facts, session, shellPid, home, driver, log }) {
  writeFileSync(join(out, "facts.json"), `${JSON.stringify(facts, null, 2)}\n`);
  if (session) await session.delete().catch(() => undefined);
  await stopProcess(shellPid, "zuvi-desktop", log);
  for (const service of ["daemon", "engine"]) {
    const path = join(home.dirs.fixture, `${service}.json`);
    if (existsSync(path)) await stopProcess(JSON.parse(readFileSync(path, "utf8")).pid, `fake ${service}`, log);
  }
  if (driver) {
    driver.child.kill("SIGTERM");
    writeFileSync(join(out, "webdriver.log"), Buffer.concat(driver.output));
  }
  rmSync(home.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

/**
 * Runs a script's `run({app, driver, out})` with its `--app`, `--driver` and `--out` arguments
 * and ends the process: 0 when it passed, 1 with the failure on standard error.
 */
export async function runScript(tag, run) {
  const argv = process.argv.slice(2);
  const options = {};
  for (let i = 0; i < argv.length; i += 2) options[argv[i]?.replace(/^--/, "")] = argv[i + 1];
  const began = Date.now();
  try {
    for (const key of ["app", "driver", "out"]) if (!options[key]) throw new Error(`--${key} is required`);
    await run(options);
    process.stdout.write(`[${tag}] passed in ${((Date.now() - began) / 1000).toFixed(1)} s; output in ${options.out}\n`);
    process.exit(0);
  } catch (error) {
    process.stderr.write(`[${tag}] FAILED: ${error.stack ?? error}\n`);
    process.exit(1);
  }
}

/**
 * Answers a scripted turn's waits through the engine, as the cards would: each of `answers`
 * ([kind "permissions" | "questions", requestId, body]) once the engine holds that request.
 */
export async function answerThroughEngine(engineUrl, answers, waitFor) {
  for (const [kind, requestId, body] of answers) {
    await waitFor(`the script's ${kind} request ${requestId}`, async () => {
      const response = await fetch(`${engineUrl}/agent/${kind}/${requestId}`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(body),
      });
      return response.status;
    }, (status) => status === 200);
  }
}
