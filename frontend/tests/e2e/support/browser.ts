// The set-up the browser tests share: Debian's Chromium, the page server, the fake services, and
// what a page needs before its scripts run (the fake shell bridge, the service addresses, the
// start-up splash already seen).
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, inject } from "vitest";
import { FAKE_SHELL_BRIDGE, startFakeServices, type FakeServices } from "../../support/fakeServices";
import { serveStatic, type StaticServer } from "./static-server";
import { INIT_PARAM, initScripts, launchWebKit } from "./webkit";

const CHROMIUM = process.env.ZUVI_CHROMIUM ?? "/usr/bin/chromium";
/** The engine the browser tests run in: Chromium through Playwright (the default), or WebKitGTK
 * (what the app embeds) through WebKit's WebDriver, set by the WebKitGTK run's configuration. */
export const ENGINE: "chromium" | "webkit" = process.env.ZUVI_E2E_ENGINE === "webkit" ? "webkit" : "chromium";
/** For `it.skipIf`: a case that needs what WebDriver cannot do (the reason is the case's comment). */
export const IN_WEBKIT = ENGINE === "webkit";
const ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
];
const ACTION_TIMEOUT_MS = 15_000;
const DIST_DIR = fileURLToPath(new URL("../../../dist", import.meta.url));
export const SCREENSHOT_DIR = fileURLToPath(new URL("../../../../build/test-logs/frontend-e2e", import.meta.url));

/** Saves a screenshot of the page as `<name>.png` under build/test-logs/frontend-e2e/ (for a
 * person to look at) and answers its path. The page waits two animation frames first, so the
 * shot shows what was last rendered. */
export async function saveScreenshot(page: Page, name: string): Promise<string> {
  if (!/^[\w.-]+$/.test(name)) throw new Error(`screenshot name ${JSON.stringify(name)} is not a plain file name`);
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const path = `${SCREENSHOT_DIR}/${name}.png`;
  await page.screenshot({ path });
  return path;
}

/** The workspace frame, shown once both the sign-in gate and the kernel gate let the user in. Other
 * elements carry its theme class too (dialogs portalled to the body, the friends pane), so it is
 * the one holding the workspace's body. */
export const WORKSPACE_FRAME = ".tovu-agent:has(> .tovu-agent-body)";

export interface TestBrowser {
  /** Chromium's context (Chromium only: the WebKitGTK run has none). */
  readonly context: BrowserContext;
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

export interface LaunchOptions {
  /** A WAV file that Chromium's fake microphone plays once (the permission is granted). */
  fakeAudioCapture?: string;
}

/** Chromium's switches for a fake microphone that plays `wav` once, granted without a prompt. */
function fakeMicrophoneArgs(wav: string): string[] {
  return [
    "--use-fake-device-for-media-stream",
    "--use-fake-ui-for-media-stream",
    `--use-file-for-fake-audio-capture=${wav}%noloop`,
    "--autoplay-policy=no-user-gesture-required",
  ];
}

/** Debian's Chromium, headless, with a fresh profile folder that is removed on close; or, in the
 * WebKitGTK run, MiniBrowser under WebKit's WebDriver. */
export async function launchBrowser(options: LaunchOptions = {}): Promise<TestBrowser> {
  if (ENGINE === "webkit") {
    if (options.fakeAudioCapture) throw new Error("a fake microphone needs Chromium");
    const webkit = await launchWebKit();
    return {
      get context(): BrowserContext {
        throw new Error("the WebKitGTK run has no browser context");
      },
      newPage: () => webkit.newPage(),
      close: () => webkit.close(),
    };
  }
  const profile = mkdtempSync(join(tmpdir(), "zuvi-e2e-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: options.fakeAudioCapture ? [...ARGS, ...fakeMicrophoneArgs(options.fakeAudioCapture)] : ARGS,
  });
  // Below the test's own 30 s: a wait that never ends fails naming what it waited for, not as a
  // bare test time-out.
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  return {
    context,
    newPage: () => context.newPage(),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Marks the start-up splash as seen, so that pages open without the splash over them. */
export async function skipStartupSplash(page: Page): Promise<void> {
  await page.addInitScript(() => localStorage.setItem("zuvi:startup-splash-seen", "1"));
}

/** Puts the page inside the fake shell, which answers commands from `answers`. */
export async function presetFakeShell(page: Page, answers: Record<string, unknown>): Promise<void> {
  await page.addInitScript((preset) => {
    (window as unknown as { __ZUVI_FAKE_SHELL_PRESET__: unknown }).__ZUVI_FAKE_SHELL_PRESET__ = { answers: preset };
  }, answers);
  await page.addInitScript({ path: FAKE_SHELL_BRIDGE });
}

/** Tells a plain browser page (no shell) where the services are, as the page's host would. */
export async function announceServices(page: Page, urls: Record<string, string>): Promise<void> {
  await page.addInitScript((info) => {
    (window as unknown as { __ZUVI_DESKTOP__: unknown }).__ZUVI_DESKTOP__ = info;
  }, urls);
}

export interface TestBedOptions {
  /** What the page server serves: the built app (dist/) or the harness of frontend modules. */
  serve: "app" | "harness";
  /** The fake services to run, all allowing the page server's origin. */
  services: Array<"engine" | "daemon" | "cloud">;
  /** Signs in at the fake daemon and lets plain pages in without a local token, so the sign-in
   * gate lets the workspace through. */
  signedIn?: boolean;
  /** Resets the fake daemon before each test. */
  resetDaemonEachTest?: boolean;
  /** Gives the browser a fake microphone playing this WAV file (made before the tests start). */
  fakeAudioCapture?: () => string;
}

export interface TestBed {
  readonly server: StaticServer;
  readonly browser: TestBrowser;
  readonly fakes: FakeServices;
  newPage(): Promise<Page>;
  /** The running fake services' addresses, as the shell or the page's host names them. */
  serviceUrls(): { daemonUrl: string; engineUrl?: string; accountBaseUrl?: string; zuviServerBaseUrl?: string };
  /** Shell answers naming the running services, with `info` added to the runtime info, and the
   * daemon's local token. */
  serviceShellAnswers(info?: Record<string, unknown>): Record<string, unknown>;
  /** Shell answers for signing in at the fake daemon through the system browser. */
  signInShellAnswers(): Record<string, unknown>;
  /** Opens the harness page and waits for its modules. */
  openHarness(page: Page): Promise<void>;
  /** Opens the app's root and waits for the workspace frame behind the sign-in and kernel gates. */
  openWorkspace(page: Page): Promise<void>;
}

/**
 * Starts the page server, the browser and the fake services before the file's (or describe
 * block's) tests and stops them afterwards. The fields are set once the tests run.
 */
export function useTestBed(options: TestBedOptions): TestBed {
  const running = {} as { server: StaticServer; browser: TestBrowser; fakes: FakeServices };
  beforeAll(async () => {
    // Chromium starts while the page server and the fake services do: on a loaded machine each
    // start takes a while. Both are awaited before a failure is thrown, so that the clean-up
    // finds what did start.
    const browser = (async () => {
      running.browser = await launchBrowser(options.fakeAudioCapture ? { fakeAudioCapture: options.fakeAudioCapture() } : {});
    })();
    const services = (async () => {
      running.server = await serveStatic(options.serve === "app" ? DIST_DIR : inject("harnessDir"), { param: INIT_PARAM, scripts: (token) => initScripts.get(token) });
      running.fakes = await startFakeServices([...options.services, "--origin", running.server.url]);
    })();
    for (const started of await Promise.allSettled([browser, services])) if (started.status === "rejected") throw started.reason;
    if (options.signedIn) await running.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterAll(async () => {
    await running.fakes?.stop();
    await running.browser?.close();
    await running.server?.close();
  });
  if (options.resetDaemonEachTest) {
    beforeEach(async () => {
      await running.fakes.control("daemon", "reset", {});
    });
  }

  const bed: TestBed = {
    get server() {
      return running.server;
    },
    get browser() {
      return running.browser;
    },
    get fakes() {
      return running.fakes;
    },
    newPage: () => running.browser.newPage(),
    serviceUrls() {
      const { engine, daemon, cloud } = running.fakes.addresses;
      return {
        daemonUrl: daemon!.url,
        ...(engine ? { engineUrl: engine.url } : {}),
        ...(cloud ? { accountBaseUrl: cloud.accountBaseUrl, zuviServerBaseUrl: cloud.serverBaseUrl } : {}),
      };
    },
    serviceShellAnswers: (info = {}) => ({
      desktop_runtime_info: { ...bed.serviceUrls(), ...info },
      desktop_daemon_local_token: running.fakes.addresses.daemon!.localToken,
    }),
    signInShellAnswers: () => ({
      ...bed.serviceShellAnswers(),
      desktop_open_url: null,
      desktop_focus_main_window: null,
      get_pending_auth_deep_link: null,
    }),
    async openHarness(page) {
      await page.goto(`${running.server.url}/index.html`);
      await page.waitForFunction(() => Boolean(window.__harness));
    },
    async openWorkspace(page) {
      await page.goto(running.server.url + "/");
      await page.locator(WORKSPACE_FRAME).waitFor();
    },
  };
  return bed;
}
