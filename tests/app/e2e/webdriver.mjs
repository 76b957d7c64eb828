// A small W3C WebDriver client over fetch: just what the shell's end-to-end test uses.
const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`WebDriver ${status}: ${value?.error ?? "error"}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.code = value?.error;
  }
}

async function call(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError(response.status, { message: text.slice(0, 400) });
  }
  if (!response.ok) throw new WebDriverError(response.status, parsed.value ?? parsed);
  return parsed.value;
}

/** Waits until the driver at `base` answers /status as ready. */
export async function waitForDriver(base, limitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    try {
      const status = await call(base, "GET", "/status");
      if (status?.ready !== false) return;
    } catch (error) {
      if (Date.now() >= deadline) throw new Error(`the WebDriver at ${base} never answered: ${error.message}`);
    }
    if (Date.now() >= deadline) throw new Error(`the WebDriver at ${base} never became ready`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await call(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  #call(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Runs `script` (a function body; `arguments` holds `args`) in the page and returns its value. */
  execute(script, args = []) {
    return this.#call("POST", "/execute/sync", { script, args });
  }

  /** The visible part of the page as PNG bytes. */
  async screenshot() {
    return Buffer.from(await this.#call("GET", "/screenshot"), "base64");
  }

  async findElement(css) {
    const value = await this.#call("POST", "/element", { using: "css selector", value: css });
    return value[ELEMENT_KEY];
  }

  /**
   * Finds `css` and runs `action` on the element, finding it again when the page replaced it in
   * between (a list that re-rendered after a refresh answers "stale element reference").
   */
  async withElement(css, action, attempts = 5) {
    for (let attempt = 1; ; attempt += 1) {
      const element = await this.findElement(css);
      try {
        return await action(element);
      } catch (error) {
        if (attempt >= attempts || !/stale element/i.test(String(error?.message))) throw error;
      }
    }
  }

  click(element) {
    return this.#call("POST", `/element/${element}/click`, {});
  }

  /**
   * Clicks `element` from inside the page. WebKit's driver checks a click's target with the
   * element's rectangle before the CSS zoom of its ancestors (the workspace is zoomed by the
   * font-size setting), so a real click inside the zoomed workspace reports "not interactable";
   * the page's own click still runs every handler a user's click runs.
   */
  clickInPage(element) {
    return this.execute("arguments[0].click();", [{ [ELEMENT_KEY]: element }]);
  }

  /** Types `text` into an element as key presses (WebDriver's key codes, e.g. "\uE007" for
   * Enter, are pressed as those keys). */
  sendKeys(element, text) {
    return this.#call("POST", `/element/${element}/value`, { text });
  }

  /** The window's position and size: { x, y, width, height }. */
  windowRect() {
    return this.#call("GET", "/window/rect");
  }

  /** Moves or resizes the window (the fields left out stay). */
  setWindowRect(rect) {
    return this.#call("POST", "/window/rect", rect);
  }

  /** The handle of the browsing context commands go to now. */
  windowHandle() {
    return this.#call("GET", "/window");
  }

  /** The handles of every browsing context the driver sees (the shell's views it may drive). */
  windowHandles() {
    return this.#call("GET", "/window/handles");
  }

  switchToWindow(handle) {
    return this.#call("POST", "/window", { handle });
  }

  /** Sends the next commands into the frame `element` (an iframe of the current context). */
  switchToFrame(element) {
    return this.#call("POST", "/frame", { id: { [ELEMENT_KEY]: element } });
  }

  /** Sends the next commands back to the page that holds the current frame. */
  switchToParentFrame() {
    return this.#call("POST", "/frame/parent", {});
  }

  /** Loads `url` in the current browsing context. */
  navigate(url) {
    return this.#call("POST", "/url", { url });
  }

  refresh() {
    return this.#call("POST", "/refresh", {});
  }

  back() {
    return this.#call("POST", "/back", {});
  }

  async delete() {
    await this.#call("DELETE", "");
  }
}
