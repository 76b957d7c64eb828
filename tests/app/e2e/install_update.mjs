#!/usr/bin/env node
// A user's whole road with the release package, in a fresh HOME: install version A for this
// user, start it as the desktop entry does, let it refuse an update signed with another key,
// then check, download (with progress events) and install version B, which it restarts into
// through `current`; open a zuvi:// link through the system; uninstall and find HOME as it was.
// install_update.sh makes the packages and runs this in its own PID and network namespace.
//
//   node install_update.mjs --repo <checkout> --packages <folder> --driver <WebKitWebDriver> --out <dir>
//
// <folder> holds A/ and B/ (package.sh's output for each version, the feed's URLs on
// 127.0.0.1:<port>), other.key (a key the app does not trust) and install.json
// {"a", "b", "port"}.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { freePort, stopProcess, waitFor } from "./processes.mjs";
import { Session, waitForDriver } from "./webdriver.mjs";

const WAIT_MS = Number(process.env.ZUVI_E2E_WAIT_MS ?? 60_000);
const AUTOMATION_SWITCH = "--zuvi-desktop-automation";
// Written by libraries the app uses, not by the app: font, shader and media caches, the GTK
// recent-files list, the sound server's settings.
const FOREIGN = [/^\.cache(\/(fontconfig|mesa_shader_cache|gstreamer-1\.0|dconf)(\/.*)?)?$/, /^\.local(\/share(\/recently-used\.xbel)?)?$/, /^\.config(\/(pulse|dconf)(\/.*)?)?$/];

const log = (text) => process.stdout.write(`[install] ${text}\n`);

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) options[argv[i]?.replace(/^--/, "")] = argv[i + 1];
  for (const key of ["repo", "packages", "driver", "out"]) if (!options[key]) throw new Error(`--${key} is required`);
  return options;
}

/** Every path under `root`, relative, sorted. */
function listing(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      out.push(relative(root, path));
      if (entry.isDirectory()) walk(path);
    }
  };
  walk(root);
  return out.sort();
}

function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

// The update server: the feed the app asks for and the packages it names.
function startUpdateServer(port, packages) {
  const state = { feed: null, requests: [] };
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    state.requests.push(url.pathname + url.search);
    if (url.pathname === "/latest.json" && state.feed) {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(state.feed);
      return;
    }
    const file = url.pathname.startsWith("/packages/") && packages[url.pathname.slice("/packages/".length)];
    if (file) {
      response.writeHead(200, { "content-type": "application/octet-stream", "content-length": statSync(file).size });
      createReadStream(file, { highWaterMark: 64 * 1024 }).pipe(response);
      return;
    }
    response.writeHead(404).end();
  });
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve({ server, state })));
}

// In the page: the update and deep-link events collected from the moment this runs.
const LISTEN = `
  const shell = window.__ZUVI_SHELL__;
  if (!shell || !shell.event || !shell.core) return false;
  if (!window.__installTest) {
    window.__installTest = { updates: [], links: [] };
    await shell.event.listen("zuvi://desktop-update", (event) => window.__installTest.updates.push(event.payload));
    await shell.event.listen("zuvi://desktop-deep-link", (event) => window.__installTest.links.push(event.payload));
  }
  return true;
`;
const SEEN = `return window.__installTest;`;
const INVOKE = `
  return window.__ZUVI_SHELL__.core.invoke(arguments[0], arguments[1] || {}).then(
    (value) => ({ value: value === undefined ? null : value }),
    (error) => ({ error: String(error && error.message ? error.message : error) }));
`;

async function invoke(session, command, args) {
  const answer = await session.execute(INVOKE, [command, args ?? {}]);
  if ("error" in answer) throw new Error(`${command} failed: ${answer.error}`);
  return answer.value;
}

// A WebDriver attached to the app already running with its inspector on `inspector`, and a
// session on its main window once the page's bridge is there.
async function attach(driverPath, inspector, env) {
  const port = await freePort();
  const driver = spawn(driverPath, [`--port=${port}`, "--host=127.0.0.1", `--target=127.0.0.1:${inspector}`], {
    env,
    stdio: ["ignore", "ignore", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitForDriver(base, 10_000);
  const session = await waitFor("a WebDriver session on the app", () => Session.create(base, {}), Boolean, WAIT_MS);
  await waitFor("the page's shell bridge", () => session.execute(LISTEN), Boolean, WAIT_MS);
  return { driver, session };
}

async function detach(attached) {
  if (!attached) return;
  await attached.session.delete().catch(() => undefined);
  attached.driver.kill("SIGTERM");
}

async function run({ repo, packages, driver: driverPath, out }) {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  const { a, b, port } = JSON.parse(readFileSync(join(packages, "install.json"), "utf8"));
  const archiveName = (version) => readdirSync(join(packages, version)).find((name) => name.endsWith(".tar.gz"));
  const archiveA = join(packages, a, archiveName(a));
  const archiveB = join(packages, b, archiveName(b));
  const facts = { a, b };

  // The package: the app folder and nothing of the build tree. It was made without --services,
  // so it holds no engine or daemon at all: never the stand-ins a development build runs (the
  // demo's launchers of sidecar.mjs, the fake sidecar), by name or by content.
  const entries = execFileSync("tar", ["-tzf", archiveB], { encoding: "utf8" }).trim().split("\n").sort();
  facts.packageEntries = entries;
  facts.packageBytes = statSync(archiveB).size;
  for (const entry of entries) {
    assert.match(entry, /^\.\/(zuvi-desktop|zuvi-desktop\.svg)?$/, `the package holds ${entry}`);
  }
  assert.ok(entries.includes("./zuvi-desktop"), "the package has no zuvi-desktop");
  for (const entry of entries.filter((name) => !name.endsWith("/"))) {
    const bytes = execFileSync("tar", ["-xzOf", archiveB, entry], { maxBuffer: 512 * 1024 * 1024 });
    for (const marker of ["sidecar.mjs", "fake-services", "fake-sidecar"]) {
      assert.ok(!bytes.includes(marker), `the package's ${entry} holds a stand-in (${marker})`);
    }
  }
  log(`package ${archiveName(b)}: ${facts.packageBytes} bytes, ${entries.join(" ")}`);

  // A refused package: B's archive signed with a key the app does not trust, offered as B.
  const otherDir = join(packages, "other");
  mkdirSync(otherDir, { recursive: true });
  const otherArchive = join(otherDir, archiveName(b));
  writeFileSync(otherArchive, readFileSync(archiveB));
  execFileSync("minisign", ["-S", "-s", join(packages, "other.key"), "-m", otherArchive, "-t", `version:${b} file:${archiveName(b)}`], { stdio: "ignore" });
  const feedB = readFileSync(join(packages, b, "latest.json"), "utf8");
  const untrustedFeed = JSON.parse(feedB);
  for (const platform of Object.values(untrustedFeed.platforms)) {
    platform.signature = readFileSync(`${otherArchive}.minisig`).toString("base64");
    platform.url = platform.url.replace(archiveName(b), `other/${archiveName(b)}`);
  }
  const update = await startUpdateServer(port, { [archiveName(b)]: archiveB, [`other/${archiveName(b)}`]: otherArchive });

  // The fresh HOME; the runtime folder (the single-instance socket) lies outside it.
  const root = mkdtempSync(join(tmpdir(), "zuvi-install-"));
  const home = join(root, "home");
  const runtime = join(root, "runtime");
  mkdirSync(home, { mode: 0o700 });
  mkdirSync(runtime, { mode: 0o700 });
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (key === "HOME" || key.startsWith("XDG_") || key.startsWith("ZUVI_") || key.startsWith("WEBKIT_")) continue;
    env[key] = value;
  }
  Object.assign(env, { HOME: home, XDG_RUNTIME_DIR: runtime });
  if (process.getuid?.() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
  const script = (...args) => execFileSync(join(repo, "scripts", "install-app.sh"), args, { env, encoding: "utf8" });
  const installRoot = join(home, ".local", "share", "zuvi-desktop");
  const before = listing(home);

  let app;
  let attached;
  try {
    // 1. Install A; the desktop entry starts current/zuvi-desktop and handles the link schemes.
    log(script("install", archiveA).trim());
    assert.equal(readlinkSync(join(installRoot, "current")), `zuvi-${a}`);
    const entry = readFileSync(join(home, ".local", "share", "applications", "zuvi-desktop.desktop"), "utf8");
    assert.match(entry, new RegExp(`^Exec=${installRoot}/current/zuvi-desktop %u$`, "m"));
    const handler = execFileSync("xdg-mime", ["query", "default", "x-scheme-handler/zuvi"], { env, encoding: "utf8" }).trim();
    assert.equal(handler, "zuvi-desktop.desktop", "the installed entry does not handle zuvi:// links");

    // 2. Start A as the entry does, with its inspector open to the test's WebDriver.
    const inspector = await freePort();
    app = spawn(join(installRoot, "current", "zuvi-desktop"), [AUTOMATION_SWITCH], {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
      stdio: ["ignore", "inherit", "inherit"],
    });
    attached = await attach(driverPath, inspector, env);
    const infoA = await invoke(attached.session, "desktop_runtime_info");
    assert.equal(infoA.appVersion, a);
    assert.equal(exeOf(app.pid), join(installRoot, `zuvi-${a}`, "zuvi-desktop"));
    const entryAfterStart = readFileSync(join(home, ".local", "share", "applications", "zuvi-desktop.desktop"), "utf8");
    assert.equal(entryAfterStart, entry, "the app rewrote the installed desktop entry");

    // 3. B signed with another key: offered, downloaded, refused; A runs on unchanged.
    update.state.feed = JSON.stringify(untrustedFeed);
    const offered = await invoke(attached.session, "desktop_check_update");
    assert.equal(offered.status, "available");
    assert.equal(offered.update.version, b);
    assert.equal(offered.currentVersion, a);
    await invoke(attached.session, "desktop_download_update", { version: b });
    const refused = await waitFor(
      "the untrusted package refused",
      () => attached.session.execute(SEEN),
      (seen) => seen.updates.some((event) => event.status === "error"),
      WAIT_MS,
    );
    const failure = refused.updates.find((event) => event.status === "error");
    assert.match(failure.message, /^下载更新失败: /);
    log(`untrusted package: ${failure.message}`);
    assert.ok(!existsSync(join(installRoot, `zuvi-${b}`)), "the untrusted package was unpacked");
    assert.equal(readlinkSync(join(installRoot, "current")), `zuvi-${a}`);
    assert.equal((await invoke(attached.session, "desktop_runtime_info")).appVersion, a);
    facts.refused = failure;

    // 4. The real B: downloaded with progress, installed, and the app restarts into it.
    update.state.feed = feedB;
    await attached.session.execute(`window.__installTest.updates = []; return true;`);
    await invoke(attached.session, "desktop_download_update", { version: b });
    const ready = await waitFor(
      "B downloaded and verified",
      () => attached.session.execute(SEEN),
      (seen) => seen.updates.some((event) => event.status === "readyToInstall" || event.status === "error"),
      WAIT_MS,
    );
    // The first "downloading" event announces the start (0 bytes); each chunk then reports its count.
    const progress = ready.updates.filter((event) => event.status === "downloading" && event.downloaded > 0);
    const size = statSync(archiveB).size;
    assert.equal(ready.updates.at(-1).status, "readyToInstall", JSON.stringify(ready.updates.at(-1)));
    assert.ok(progress.length >= 3, `only ${progress.length} progress events`);
    assert.equal(progress.at(-1).downloaded, size);
    assert.ok(
      progress.every((event, i) => event.total === size && (i === 0 || event.downloaded > progress[i - 1].downloaded)),
      `progress events out of order: ${JSON.stringify(progress.slice(0, 5))}`,
    );
    facts.progressEvents = progress.length;
    // The install stops the services and restarts the app, which may end this session before
    // the command's answer comes back: the restart itself is what is awaited.
    await attached.session.execute(`window.__ZUVI_SHELL__.core.invoke("desktop_install_update"); return true;`);
    const pid = app.pid;
    // The arguments read empty while the exec is still under way.
    const restarted = await waitFor(
      "the app restarted as B",
      () => ({ exe: exeOf(pid), cmdline: readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0") }),
      (seen) => seen.exe === join(installRoot, `zuvi-${b}`, "zuvi-desktop") && seen.cmdline[0] !== "",
      WAIT_MS,
    );
    assert.equal(readlinkSync(join(installRoot, "current")), `zuvi-${b}`);
    assert.ok(existsSync(join(installRoot, `zuvi-${a}`, "zuvi-desktop")), "A's folder is gone although B started from it only now");
    assert.equal(restarted.cmdline[0], join(installRoot, "current", "zuvi-desktop"), "B was not started through current");
    assert.ok(restarted.cmdline.includes(AUTOMATION_SWITCH), "B lost the arguments A was started with");
    await detach(attached);
    attached = await attach(driverPath, inspector, env);
    const infoB = await invoke(attached.session, "desktop_runtime_info");
    assert.equal(infoB.appVersion, b, "the restarted app is not B");
    facts.restarted = { pid, exe: exeOf(pid), info: infoB };
    log(`restarted as ${infoB.appVersion} (pid ${pid}, ${exeOf(pid)})`);

    // 5. A link opened through the system reaches the page of the running app.
    const link = "zuvi://install-test/open?from=xdg-open";
    execFileSync("xdg-open", [link], { env, stdio: "inherit" });
    const linked = await waitFor(
      "the deep-link event",
      () => attached.session.execute(SEEN),
      (seen) => seen.links.includes(link),
      WAIT_MS,
    );
    facts.deepLinks = linked.links;
    assert.equal(exeOf(pid), join(installRoot, `zuvi-${b}`, "zuvi-desktop"), "the link started another app instead");

    // 6. Uninstall stops the app and leaves HOME as it was.
    await detach(attached);
    attached = null;
    log(script("uninstall", "--purge").trim());
    assert.ok(exeOf(pid) === null, "the app still runs after uninstall");
    const after = listing(home);
    facts.listing = { before, after };
    const ours = after.filter((path) => !before.includes(path) && !FOREIGN.some((pattern) => pattern.test(path)));
    assert.deepEqual(ours, [], `uninstall left files of ours: ${ours.join(", ")}`);
    log(`HOME before install: ${before.length} entries; after uninstall: ${after.length} (${after.join(", ") || "none"})`);
  } finally {
    writeFileSync(join(out, "facts.json"), `${JSON.stringify(facts, null, 2)}\n`);
    await detach(attached);
    if (app) await stopProcess(app.pid, "zuvi-desktop", log);
    update.server.close();
    rmSync(root, { recursive: true, force: true });
  }
}

const options = parseArguments(process.argv.slice(2));
const started = Date.now();
try {
  await run(options);
  log(`passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  process.exit(0);
} catch (error) {
  process.stderr.write(`[install] FAILED: ${error.stack ?? error}\n`);
  process.exit(1);
}
