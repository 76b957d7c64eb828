// WebKitGTK for the browser tests: Debian's MiniBrowser driven through WebKit's WebDriver
// (WebKitWebDriver), behind the part of Playwright's page and locator interface the tests use, so
// one test file runs in both engines. The app itself runs in WebKitGTK, whose scrolling, scroll
// anchoring, observer timing and layout differ from Chromium's.
//
// What WebDriver cannot do is refused with a clear error (request routing, download events, the
// DevTools protocol); a test that needs it says so and runs in Chromium only. Scripts a page
// needs before its own (Playwright's init scripts) are handed to the page server, which writes
// them at the top of the HTML it serves for that page (see static-server.ts).
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import type { Page } from "playwright-core";

const DRIVER = process.env.ZUVI_WEBKIT_DRIVER ?? "/usr/bin/WebKitWebDriver";
const MINI_BROWSER = process.env.ZUVI_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";
const DEFAULT_TIMEOUT = 30_000;
/** WebKit answers an element's rectangle in the units of its CSS zoom; pointer positions are the
 * window's, as Playwright's boxes are. Sets `zoom` to the product of the element's ancestors'. */
const ZOOM_OF_ELEMENT = `let zoom = 1;
  for (let node = element; node instanceof Element; node = node.parentElement) zoom *= Number(getComputedStyle(node).zoom) || 1;`;
const ZOOMED_SCRIPT = `${ZOOM_OF_ELEMENT} return zoom !== 1;`;
/** Brings the element into view as a click would, and says where its centre is drawn and whether
 * the element is what a pointer there would hit. */
const ZOOMED_CLICK_POINT_SCRIPT = `${ZOOM_OF_ELEMENT}
  let b = element.getBoundingClientRect();
  if (b.bottom <= 0 || b.top * zoom >= innerHeight || b.right <= 0 || b.left * zoom >= innerWidth) {
    element.scrollIntoView({ block: "center", inline: "nearest" });
    b = element.getBoundingClientRect();
  }
  const x = (b.left + b.width / 2) * zoom, y = (b.top + b.height / 2) * zoom;
  const under = document.elementFromPoint(x, y);
  return { x, y, hit: Boolean(under) && (element === under || element.contains(under)) };`;
/** The query parameter that names a page's init scripts to the page server. */
export const INIT_PARAM = "__zuvi_init";

/** Init scripts by page token, read by the page server. */
export const initScripts = new Map<string, string[]>();

class WebDriverError extends Error {
  constructor(readonly status: number, readonly code: string, message: string) {
    super(`WebDriver ${status} ${code}: ${message}`);
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

/** One WebDriver session; calls are serialised, each switched to its page's window first. */
class Driver {
  private queue: Promise<unknown> = Promise.resolve();
  private current = "";

  constructor(private readonly base: string, private readonly session: string, readonly process: ChildProcess) {}

  static async start(): Promise<Driver> {
    const port = await freePort();
    const child = spawn(DRIVER, [`--port=${port}`, "--host=127.0.0.1"], { stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    child.stderr!.on("data", (chunk: Buffer) => (errors = (errors + chunk.toString()).slice(-4000)));
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 15_000;
    for (;;) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline || child.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${errors}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const created = await call(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: MINI_BROWSER, args: ["--automation"] }, timeouts: { script: 120_000 } } },
    }) as { sessionId: string };
    return new Driver(base, created.sessionId, child);
  }

  /** Runs `path` for the window `handle` (none: whatever window is current). */
  run<T>(handle: string | null, method: string, path: string, body?: unknown): Promise<T> {
    const step = this.queue.then(async () => {
      if (handle && handle !== this.current) {
        await call(this.base, "POST", `/session/${this.session}/window`, { handle });
        this.current = handle;
      }
      return call(this.base, method, `/session/${this.session}${path}`, body) as Promise<T>;
    });
    this.queue = step.catch(() => undefined);
    return step;
  }

  forget(handle: string): void {
    if (this.current === handle) this.current = "";
  }

  async quit(): Promise<void> {
    await call(this.base, "DELETE", `/session/${this.session}`).catch(() => undefined);
    this.process.kill("SIGTERM");
  }
}

async function call(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? (JSON.parse(text) as { value?: { error?: string; message?: string } }) : {};
  if (!response.ok) throw new WebDriverError(response.status, parsed.value?.error ?? "error", parsed.value?.message ?? text.slice(0, 400));
  return parsed.value;
}

const unsupported = (what: string) => () => {
  throw new Error(`${what} is not available through WebDriver (the WebKitGTK run)`);
};

// ---- locators ----

type Matcher = string | { source: string; flags: string };
type Step =
  | { css: string }
  | { testId: string }
  | { text: Matcher; exact: boolean }
  | { role: string; name?: Matcher }
  | { hasText: Matcher }
  | { nth: number };

const matcher = (value: string | RegExp): Matcher => (typeof value === "string" ? value : { source: value.source, flags: value.flags });

/** In-page: the elements the steps select, in document order. */
const RESOLVE = `
  const matches = (value, m, exact) => {
    const text = (value || "").replace(/\\s+/g, " ").trim();
    if (typeof m === "string") return exact ? text === m : text.toLowerCase().includes(m.toLowerCase());
    return new RegExp(m.source, m.flags).test(text);
  };
  const ROLES = { button: "button,[role=button],input[type=button],input[type=submit]", option: "[role=option],option", textbox: "textarea,input:not([type]),input[type=text],[role=textbox],[contenteditable=true]", link: "a[href],[role=link]", checkbox: "input[type=checkbox],[role=checkbox]", menuitem: "[role=menuitem]", dialog: "dialog,[role=dialog]", tab: "[role=tab]" };
  const resolve = (steps) => {
    let scope = [document];
    for (const step of steps) {
      let next = [];
      if ("nth" in step) {
        const picked = step.nth < 0 ? scope[scope.length + step.nth] : scope[step.nth];
        scope = picked ? [picked] : [];
        continue;
      }
      if ("hasText" in step) {
        scope = scope.filter((element) => matches(element.textContent, step.hasText, false));
        continue;
      }
      for (const root of scope) {
        if ("css" in step) {
          const css = step.css.trim().startsWith(">") ? ":scope " + step.css : step.css;
          next.push(...root.querySelectorAll(css));
        } else if ("testId" in step) {
          next.push(...root.querySelectorAll('[data-testid="' + CSS.escape(step.testId) + '"]'));
        } else if ("role" in step) {
          for (const element of root.querySelectorAll(ROLES[step.role] || "[role=" + step.role + "]")) {
            const name = element.getAttribute("aria-label") || element.textContent;
            if (!step.name || matches(name, step.name, false)) next.push(element);
          }
        } else if ("text" in step) {
          for (const element of root.querySelectorAll("*")) {
            if (element.tagName === "SCRIPT" || element.tagName === "STYLE") continue;
            if (!matches(element.textContent, step.text, step.exact)) continue;
            if ([...element.children].some((child) => matches(child.textContent, step.text, step.exact))) continue;
            next.push(element);
          }
        }
      }
      scope = [...new Set(next)];
    }
    return scope.filter((node) => node !== document);
  };
  const visible = (element) => {
    if (!element.isConnected) return false;
    const style = getComputedStyle(element);
    if (style.visibility === "hidden") return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
`;

type State = "attached" | "detached" | "visible" | "hidden";

class WebKitLocator {
  constructor(private readonly owner: WebKitPage, private readonly steps: Step[]) {}

  private with(step: Step): WebKitLocator {
    return new WebKitLocator(this.owner, [...this.steps, step]);
  }
  locator(css: string): WebKitLocator {
    return this.with({ css });
  }
  getByTestId(testId: string): WebKitLocator {
    return this.with({ testId });
  }
  getByText(text: string | RegExp, options: { exact?: boolean } = {}): WebKitLocator {
    return this.with({ text: matcher(text), exact: options.exact ?? false });
  }
  getByRole(role: string, options: { name?: string | RegExp } = {}): WebKitLocator {
    return this.with(options.name === undefined ? { role } : { role, name: matcher(options.name) });
  }
  filter(options: { hasText?: string | RegExp }): WebKitLocator {
    return options.hasText === undefined ? this : this.with({ hasText: matcher(options.hasText) });
  }
  first(): WebKitLocator {
    return this.with({ nth: 0 });
  }
  last(): WebKitLocator {
    return this.with({ nth: -1 });
  }
  nth(index: number): WebKitLocator {
    return this.with({ nth: index });
  }
  page(): WebKitPage {
    return this.owner;
  }

  /** Runs `body` in the page with `elements` (all matches) and `element` (the first) defined. */
  private run<T>(body: string, args: unknown[] = []): Promise<T> {
    return this.owner.execute<T>(`${RESOLVE}\nconst elements = resolve(arguments[0]); const element = elements[0];\n${body}`, [this.steps, ...args]);
  }

  /** Waits in the page (in short slices, so other pages' calls interleave) for the state. */
  async waitFor(options: { state?: State; timeout?: number } = {}): Promise<void> {
    const state = options.state ?? "visible";
    const deadline = Date.now() + (options.timeout ?? DEFAULT_TIMEOUT);
    const check = `
      const ok = () => {
        const found = resolve(arguments[0]);
        switch (arguments[1]) {
          case "attached": return found.length > 0;
          case "detached": return found.length === 0;
          case "visible": return found.some(visible);
          default: return !found.some(visible);
        }
      };
      return new Promise((done) => {
        const until = Date.now() + 1000;
        const poll = () => (ok() ? done(true) : Date.now() > until ? done(false) : setTimeout(poll, 16));
        poll();
      });`;
    for (;;) {
      if (await this.owner.execute<boolean>(`${RESOLVE}\n${check}`, [this.steps, state])) return;
      if (Date.now() > deadline) throw new Error(`locator ${JSON.stringify(this.steps)} never became ${state}`);
    }
  }

  private async elementId(state: State = "visible"): Promise<string> {
    await this.waitFor({ state });
    const reference = await this.run<Record<string, string> | null>("return element ?? null;");
    if (!reference) throw new Error(`locator ${JSON.stringify(this.steps)} lost its element`);
    return reference[ELEMENT_KEY]!;
  }

  async click(): Promise<void> {
    const deadline = Date.now() + DEFAULT_TIMEOUT;
    for (;;) {
      const id = await this.elementId();
      // WebKit's driver aims its own click at the element's unzoomed rectangle, which under a CSS
      // zoom (the app's font-size zoom) is somewhere else, so every try is "intercepted". There the
      // click goes where the element is drawn, once it is the one under the pointer.
      if (await this.run<boolean>(ZOOMED_SCRIPT)) {
        const point = await this.run<{ x: number; y: number; hit: boolean }>(ZOOMED_CLICK_POINT_SCRIPT);
        if (point.hit) return this.owner.mouse.click(point.x, point.y);
        if (Date.now() > deadline) throw new Error(`locator ${JSON.stringify(this.steps)} stays covered`);
        await new Promise((resolve) => setTimeout(resolve, 50));
        continue;
      }
      try {
        await this.owner.call("POST", `/element/${id}/click`, {});
        return;
      } catch (error) {
        // Covered for a moment (an animation, a toast): try again, as Playwright's click does.
        if (Date.now() > deadline || !(error instanceof WebDriverError)) throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }
  async hover(): Promise<void> {
    const id = await this.elementId();
    await this.owner.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: { [ELEMENT_KEY]: id }, x: 0, y: 0 }] }]);
  }
  async focus(): Promise<void> {
    await this.waitFor({ state: "attached" });
    await this.run("element.focus();");
  }
  async press(key: string): Promise<void> {
    await this.focus();
    await this.owner.keyboard.press(key);
  }
  async pressSequentially(text: string): Promise<void> {
    await this.focus();
    await this.owner.keyboard.type(text);
  }
  async fill(text: string): Promise<void> {
    const id = await this.elementId();
    await this.owner.call("POST", `/element/${id}/clear`, {});
    if (text) await this.owner.call("POST", `/element/${id}/value`, { text });
  }
  async textContent(): Promise<string | null> {
    await this.waitFor({ state: "attached" });
    return this.run("return element ? element.textContent : null;");
  }
  async innerText(): Promise<string> {
    await this.waitFor({ state: "attached" });
    return this.run("return element.innerText;");
  }
  async getAttribute(name: string): Promise<string | null> {
    await this.waitFor({ state: "attached" });
    return this.run("return element ? element.getAttribute(arguments[1]) : null;", [name]);
  }
  async inputValue(): Promise<string> {
    await this.waitFor({ state: "attached" });
    return this.run("return element.value;");
  }
  count(): Promise<number> {
    return this.run("return elements.length;");
  }
  isVisible(): Promise<boolean> {
    return this.run("return Boolean(element) && visible(element);");
  }
  allTextContents(): Promise<string[]> {
    return this.run("return elements.map((e) => e.textContent ?? '');");
  }
  async boundingBox(): Promise<{ x: number; y: number; width: number; height: number } | null> {
    await this.waitFor({ state: "attached" });
    return this.run(`if (!element) return null;
      ${ZOOM_OF_ELEMENT}
      const b = element.getBoundingClientRect();
      return { x: b.x * zoom, y: b.y * zoom, width: b.width * zoom, height: b.height * zoom };`);
  }
  async evaluate<R, A>(fn: (element: Element, arg: A) => R, arg?: A): Promise<R> {
    await this.waitFor({ state: "attached" });
    return this.run(`return (${fn.toString()})(element, arguments[1]);`, [arg ?? null]);
  }
  async dispatchEvent(type: string, init: Record<string, unknown> = {}): Promise<void> {
    await this.waitFor({ state: "attached" });
    await this.run(
      `const type = arguments[1]; const init = Object.assign({ bubbles: true, cancelable: true, composed: true }, arguments[2]);
       const Kind = type.startsWith("pointer") ? PointerEvent : /^(click|dblclick|mouse|contextmenu)/.test(type) ? MouseEvent : type.startsWith("key") ? KeyboardEvent : type.startsWith("focus") || type === "blur" ? FocusEvent : type.startsWith("touch") ? Event : Event;
       element.dispatchEvent(new Kind(type, init));`,
      [type, init],
    );
  }
  scrollIntoViewIfNeeded(): Promise<void> {
    return this.run("element.scrollIntoView({ block: 'nearest' });");
  }
}

// ---- keys ----

const KEYS: Record<string, string> = {
  Enter: "\uE007", Escape: "\uE00C", Home: "\uE011", End: "\uE010", Backspace: "\uE003", Tab: "\uE004",
  Delete: "\uE017", ArrowUp: "\uE013", ArrowDown: "\uE015", ArrowLeft: "\uE012", ArrowRight: "\uE014",
  PageUp: "\uE00E", PageDown: "\uE00F", Shift: "\uE008", Control: "\uE009", Alt: "\uE00A", Meta: "\uE03D",
  F10: "\uE03A", Space: " ",
};
const keyValue = (name: string) => KEYS[name] ?? name;

// ---- pages ----

let pageCount = 0;

export class WebKitPage {
  private readonly token = `p${++pageCount}_${Date.now().toString(36)}`;
  private closed = false;
  private readonly scripts: string[] = [];

  constructor(private readonly driver: Driver, private readonly handle: string) {
    initScripts.set(this.token, this.scripts);
  }

  call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return this.driver.run<T>(this.handle, method, path, body);
  }
  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.call<T>("POST", "/execute/sync", { script, args });
  }
  async actions(actions: unknown[]): Promise<void> {
    await this.call("POST", "/actions", { actions });
    await this.call("DELETE", "/actions");
  }

  locator(css: string): WebKitLocator {
    return new WebKitLocator(this, [{ css }]);
  }
  getByTestId(testId: string): WebKitLocator {
    return new WebKitLocator(this, [{ testId }]);
  }
  getByText(text: string | RegExp, options: { exact?: boolean } = {}): WebKitLocator {
    return new WebKitLocator(this, [{ text: matcher(text), exact: options.exact ?? false }]);
  }
  getByRole(role: string, options: { name?: string | RegExp } = {}): WebKitLocator {
    return new WebKitLocator(this, [options.name === undefined ? { role } : { role, name: matcher(options.name) }]);
  }

  /** Runs `fn(arg)` in the page; promises are awaited, as Playwright does. */
  evaluate<R, A>(fn: string | ((arg: A) => R), arg?: A): Promise<R> {
    const source = typeof fn === "string" ? `return (${fn});` : `return (${fn.toString()})(...arguments);`;
    return this.execute<R>(source, arg === undefined ? [] : [arg]);
  }
  async waitForFunction<A>(fn: string | ((arg: A) => unknown), arg?: A, options: { timeout?: number } = {}): Promise<void> {
    const deadline = Date.now() + (options.timeout ?? DEFAULT_TIMEOUT);
    while (!(await this.evaluate(fn, arg).catch(() => false))) {
      if (Date.now() > deadline) throw new Error(`waitForFunction timed out: ${String(fn).slice(0, 120)}`);
      await new Promise((resolve) => setTimeout(resolve, 30));
    }
  }

  async addInitScript<A>(script: string | { path: string } | ((arg: A) => unknown), arg?: A): Promise<void> {
    if (typeof script === "function") this.scripts.push(`(${script.toString()})(${JSON.stringify(arg ?? null)});`);
    else if (typeof script === "string") this.scripts.push(script);
    else this.scripts.push(readFileSync(script.path, "utf8"));
  }

  async goto(url: string): Promise<void> {
    const target = new URL(url);
    target.searchParams.set(INIT_PARAM, this.token);
    await this.call("POST", "/url", { url: target.toString() });
  }
  async reload(): Promise<void> {
    await this.call("POST", "/refresh", {});
  }
  url(): Promise<string> {
    return this.call("GET", "/url");
  }

  async setViewportSize(size: { width: number; height: number }): Promise<void> {
    const chrome = await this.execute<{ width: number; height: number }>("return { width: outerWidth - innerWidth, height: outerHeight - innerHeight };");
    await this.call("POST", "/window/rect", { width: size.width + chrome.width, height: size.height + chrome.height });
    const deadline = Date.now() + 5_000;
    while (Date.now() < deadline) {
      const inner = await this.execute<{ width: number; height: number }>("return { width: innerWidth, height: innerHeight };");
      if (inner.width === size.width && inner.height === size.height) return;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async screenshot(options: { path?: string } = {}): Promise<Buffer> {
    const bytes = Buffer.from(await this.call<string>("GET", "/screenshot"), "base64");
    if (options.path) writeFileSync(options.path, bytes);
    return bytes;
  }

  readonly keyboard = {
    press: async (combo: string) => {
      const keys = combo.split("+").map(keyValue);
      await this.actions([{ type: "key", id: "keyboard", actions: [...keys.map((value) => ({ type: "keyDown", value })), ...keys.reverse().map((value) => ({ type: "keyUp", value }))] }]);
    },
    type: async (text: string) => {
      const actions = [...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
      await this.actions([{ type: "key", id: "keyboard", actions }]);
    },
  };

  readonly mouse = {
    click: async (x: number, y: number) => {
      await this.actions([{
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y) }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
      }]);
    },
    move: async (x: number, y: number) => {
      await this.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y) }] }]);
    },
    wheel: async (deltaX: number, deltaY: number) => {
      await this.actions([{ type: "wheel", id: "wheel", actions: [{ type: "scroll", origin: "viewport", x: 10, y: 10, deltaX, deltaY }] }]);
    },
  };

  route = unsupported("request routing (page.route)");
  waitForEvent = unsupported("page events (waitForEvent)");
  context = unsupported("the browser context");
  on(): void {}
  async bringToFront(): Promise<void> {}

  isClosed(): boolean {
    return this.closed;
  }
  async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    initScripts.delete(this.token);
    await this.call("DELETE", "/window").catch(() => undefined);
    this.driver.forget(this.handle);
  }
}

export interface WebKitBrowser {
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

/** MiniBrowser under WebKit's WebDriver; every page is a window of its own. The first window
 * stays open on about:blank, so closing the last test page never ends the session. */
export async function launchWebKit(): Promise<WebKitBrowser> {
  const driver = await Driver.start();
  const home = await driver.run<string>(null, "GET", "/window");
  return {
    async newPage() {
      const { handle } = await driver.run<{ handle: string }>(home, "POST", "/window/new", { type: "window" });
      return new WebKitPage(driver, handle) as unknown as Page;
    },
    close: () => driver.quit(),
  };
}
