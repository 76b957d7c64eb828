// The fake shell's windows for browser tests of popout windows: one Chromium context plays the
// shell, every page in it is one window (labelled as the fake bridge labels it). Through a Node
// relay (exposeBinding) emits reach every page, `desktop_popout_tab` opens the popout page in
// the context, and each window has a virtual place on a virtual 1920 × 1080 screen that the
// popout and window commands read and change.
import type { BrowserContext, Page } from "playwright-core";

export interface VirtualRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface RelayMessage {
  kind: "invoke" | "emit";
  label: string;
  cmd?: string;
  args?: Record<string, unknown> | null;
  name?: string;
  payload?: unknown;
}

type RelayAnswer = { handled: false } | { handled: true; value?: unknown; error?: string };

export interface FakeShellWindows {
  /** Labels of the open popout pages, sorted. */
  popouts(): string[];
  page(label: string): Page | undefined;
  rect(label: string): VirtualRect | undefined;
  /** Every relayed command, in order. */
  readonly commands: Array<{ label: string; cmd: string; args: Record<string, unknown> }>;
  /** Delivers an event to every page, as the shell would. */
  emit(name: string, payload: unknown): Promise<void>;
  /** Registers a page the test opened itself under its label. */
  adopt(label: string, page: Page): void;
}

const MONITOR = { name: "Virtual-1", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
const num = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

export async function installFakeShellWindows(context: BrowserContext, baseUrl: string, mainRect: VirtualRect): Promise<FakeShellWindows> {
  const pages = new Map<string, Page>();
  const rects = new Map<string, VirtualRect>([["main", { ...mainRect }]]);
  const commands: FakeShellWindows["commands"] = [];

  async function emit(name: string, payload: unknown): Promise<void> {
    await Promise.all(
      context.pages().map((page) =>
        page
          .evaluate(([event, body]) => (window as unknown as { __ZUVI_FAKE_SHELL__?: { emit(n: string, p: unknown): void } }).__ZUVI_FAKE_SHELL__?.emit(event, body), [name, payload] as const)
          .catch(() => undefined),
      ),
    );
  }

  function adopt(label: string, page: Page): void {
    pages.set(label, page);
    page.on("close", () => {
      if (pages.get(label) !== page) return;
      pages.delete(label);
      // The shell tells the pages whenever a popout window is asked to close.
      if (label.startsWith("popout:")) void emit("zuvi-popout:close-window", { label });
    });
  }

  async function openPopout(label: string, route: string, rect: VirtualRect): Promise<void> {
    rects.set(label, rect);
    const page = await context.newPage();
    adopt(label, page);
    await page.setViewportSize({ width: Math.round(rect.width), height: Math.round(rect.height) });
    void page.goto(`${baseUrl}/index.html${route}`).catch(() => undefined);
  }

  async function invoke(label: string, cmd: string, args: Record<string, unknown>): Promise<RelayAnswer> {
    commands.push({ label, cmd, args });
    const own = rects.get(label) ?? { x: 0, y: 0, width: 800, height: 600 };
    switch (cmd) {
      case "desktop_popout_tab": {
        const target = String(args.label);
        const open = pages.get(target);
        if (open && !open.isClosed()) {
          await open.bringToFront();
          return { handled: true, value: null };
        }
        await openPopout(target, String(args.route), {
          x: num(args.x, 0),
          y: num(args.y, 0),
          width: Math.max(480, num(args.width, 480)),
          height: Math.max(360, num(args.height, 360)),
        });
        return { handled: true, value: null };
      }
      case "desktop_list_popouts":
        return { handled: true, value: [...pages.keys()].filter((name) => name.startsWith("popout:")).sort() };
      case "desktop_move_popout": {
        const rect = rects.get(String(args.label));
        if (rect && pages.has(String(args.label))) Object.assign(rect, { x: num(args.x, rect.x), y: num(args.y, rect.y) });
        return { handled: true, value: null };
      }
      case "desktop_grab_popout":
        return { handled: true, value: null };
      case "desktop_dock_popout":
        await pages.get(String(args.label))?.close();
        return { handled: true, value: null };
      case "plugin:window|outer_position":
        return { handled: true, value: { x: own.x, y: own.y } };
      case "plugin:window|outer_size":
        return { handled: true, value: { width: own.width, height: own.height } };
      case "plugin:window|scale_factor":
        return { handled: true, value: 1 };
      case "plugin:window|set_position":
        rects.set(label, { ...own, x: num(args.x, own.x), y: num(args.y, own.y) });
        return { handled: true, value: null };
      case "plugin:window|available_monitors":
        return { handled: true, value: [MONITOR] };
      case "plugin:window|current_monitor":
        return { handled: true, value: MONITOR };
      case "plugin:window|close":
        void pages.get(label)?.close();
        return { handled: true, value: null };
      case "plugin:window|minimize":
      case "plugin:window|unminimize":
      case "plugin:window|set_focus":
      case "plugin:window|toggle_maximize":
        return { handled: true, value: null };
      default:
        return { handled: false };
    }
  }

  await context.exposeBinding("__zuviShellRelay", async (_source, message: RelayMessage): Promise<RelayAnswer> => {
    if (message.kind === "emit" && message.name) {
      void emit(message.name, message.payload);
      return { handled: true, value: null };
    }
    if (message.kind === "invoke" && message.cmd) return invoke(message.label, message.cmd, message.args ?? {});
    return { handled: false };
  });

  return {
    popouts: () => [...pages.keys()].filter((name) => name.startsWith("popout:")).sort(),
    page: (label) => pages.get(label),
    rect: (label) => rects.get(label),
    commands,
    emit,
    adopt,
  };
}
