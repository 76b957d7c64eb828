// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InstalledApp } from "../../../src/apps/api";
import { KEEPALIVE_ROOT_ID, parkFrame, placeOverHost } from "../../../src/apps/frames/frameDock";
import { createFramePool, FRAME_ALLOW, FRAME_SANDBOX, type FramePool } from "../../../src/apps/frames/framePool";
import type { FramePoolSession } from "../../../src/apps/frames/sessionSource";
import { previewScale } from "../../../src/apps/stage/previewScale";

const app = (id: string, status: InstalledApp["status"], extra: Partial<InstalledApp["manifest"]> = {}): InstalledApp => ({
  manifest: { id, name: `应用${id}`, ui: { entry: "index.html" }, ...extra },
  status,
});
const token = (sub: string, serial: number) => `h.${btoa(JSON.stringify({ sub, iss: "acct", n: serial }))}.s`;

function fakeSession(initial: string | null): FramePoolSession & { set(next: string | null): void } {
  let current = initial;
  const listeners = new Set<() => void>();
  return {
    token: () => current,
    subject: (value) => (value ? JSON.parse(atob(value.split(".")[1]!)).sub : null),
    onChange: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    set(next) {
      current = next;
      for (const listener of listeners) listener();
    },
  };
}

const noBridge = () => Object.assign(() => {}, { updatePlugin: () => {} });

describe("the frame pool", () => {
  let pool: FramePool;
  let session: ReturnType<typeof fakeSession>;
  beforeEach(() => {
    vi.useFakeTimers();
    session = fakeSession(token("u1", 1));
    pool = createFramePool({ session, attachBridge: noBridge });
  });
  afterEach(() => {
    pool.clear();
    document.body.innerHTML = "";
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("builds sandboxed frames in the keep-alive layer, reloads a frame that never loads once and then isolates it", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const frame = pool.ensureFrame(app("broken", "foreground"));
    const root = document.getElementById(KEEPALIVE_ROOT_ID)!;
    expect(frame.parentElement).toBe(root);
    expect(root.style.position).toBe("fixed");
    expect(root.style.pointerEvents).toBe("none");
    expect(frame.getAttribute("sandbox")).toBe(FRAME_SANDBOX);
    expect(frame.getAttribute("allow")).toBe(FRAME_ALLOW);
    expect([frame.title, frame.className, frame.dataset.pluginId]).toEqual(["应用broken", "zuvi-ext-window-frame", "broken"]);
    expect(pool.ensureFrame(app("broken", "foreground"))).toBe(frame);

    vi.advanceTimersByTime(14_999);
    expect(warn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(warn.mock.calls).toEqual([['[Zuvi] App "broken" 加载超时（15000ms），自动重载一次']]);
    vi.advanceTimersByTime(15_000);
    expect(frame.dataset.zuviIsolated).toBe("true");
    expect(error.mock.calls).toEqual([['[Zuvi] App "broken" 连续加载失败，已隔离：不再自动重试（防坏 App 反复重载刷连接）。手动重新打开或热更新后可恢复。']]);
    vi.advanceTimersByTime(60_000);
    expect(warn).toHaveBeenCalledTimes(1);

    // A manual reload starts over; a load ends the watch.
    expect(pool.reloadFrame("broken")).toBe(frame);
    expect(frame.dataset.zuviIsolated).toBeUndefined();
    vi.advanceTimersByTime(15_000);
    expect(warn).toHaveBeenCalledTimes(2);
    frame.dispatchEvent(new Event("load"));
    expect(frame.dataset.zuviLoaded).toBe("true");
    vi.advanceTimersByTime(60_000);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(error).toHaveBeenCalledTimes(1);
  });

  it.each([
    { case: "none docked: the one used longest ago goes", dockFirst: false, keepDocked: false, evicted: ["b1"] },
    { case: "the oldest was docked last: the next oldest goes", dockFirst: true, keepDocked: false, evicted: ["b2"] },
    { case: "a docked frame is not counted", dockFirst: true, keepDocked: true, evicted: [] },
  ])("evicts background frames beyond six ($case); apps running in the background keep theirs", ({ dockFirst, keepDocked, evicted }) => {
    const idle = [1, 2, 3, 4, 5, 6, 7].map((n) => app(`b${n}`, "background"));
    const running = [1, 2].map((n) => app(`r${n}`, "background", { background: { enabled: true } }));
    for (const each of idle) pool.ensureFrame(each);
    if (dockFirst) {
      const host = document.body.appendChild(document.createElement("div"));
      pool.dockFrame(idle[0]!, host);
      if (!keepDocked) pool.undockFrame("b1", { preserveSize: true });
    }
    pool.reconcileFrames([...idle, ...running]);
    const expected = [...idle.map((each) => each.manifest.id).filter((id) => !evicted.includes(id)), "r1", "r2"];
    expect(pool.keys().sort()).toEqual(expected.sort());
  });

  it("drops the frames of apps that stopped, with their phone previews, and makes none for apps without a page", () => {
    pool.ensureFrame(app("notes", "foreground"));
    pool.ensureFrame(app("notes", "foreground"), undefined, { key: "notes#mobile", src: "http://notes.localhost/ext/notes/ui-mobile/index.html" });
    pool.reconcileFrames([app("notes", "stopped"), { manifest: { id: "cli", background: { enabled: true } }, status: "background" }]);
    expect(pool.keys()).toEqual([]);
    expect(document.querySelectorAll("iframe")).toHaveLength(0);
  });

  it("recreates only cloud apps' frames when another user signs in, and keeps every frame on a renewal", () => {
    const host = document.body.appendChild(document.createElement("div"));
    const cloud = app("cloudy", "foreground", { services: ["cloud.zuvi.supabase"] });
    const first = pool.dockFrame(cloud, host);
    const plain = pool.ensureFrame(app("plain", "background"));

    session.set(token("u1", 2));
    expect(pool.frameOf("cloudy")).toBe(first);
    expect(pool.frameOf("plain")).toBe(plain);

    session.set(token("u2", 1));
    const second = pool.frameOf("cloudy")!;
    expect(second).not.toBe(first);
    expect(first.isConnected).toBe(false);
    expect(second.src).toBe(first.src);
    expect([second.style.opacity, second.style.pointerEvents]).toEqual(["1", "auto"]);
    expect(pool.frameOf("plain")).toBe(plain);

    // Signing out counts as a change too; a frame whose host left the document is parked.
    host.remove();
    session.set(null);
    const third = pool.frameOf("cloudy")!;
    expect(third).not.toBe(second);
    expect([third.style.left, third.style.opacity]).toEqual(["-10000px", "0"]);
  });

  it("posts data changes to the frame's own origin only", () => {
    const frame = pool.ensureFrame(app("notes", "foreground"));
    const post = vi.spyOn(frame.contentWindow!, "postMessage").mockImplementation(() => {});
    pool.postDataChanged("notes", { op: "save" });
    expect(post).toHaveBeenCalledWith({ type: "zuvi.data.changed", pluginId: "notes", command: { op: "save" } }, new URL(frame.src).origin);
    expect(new URL(frame.src).hostname).toBe("notes.localhost");
  });
});

describe("docking and parking", () => {
  it.each([
    { case: "size kept from the dock", dock: [640, 480], preserve: true, size: ["640px", "480px"] },
    { case: "dock too small: default size", dock: [80, 480], preserve: true, size: ["1280px", "480px"] },
    { case: "never docked: default size", dock: null, preserve: true, size: ["1280px", "800px"] },
    { case: "size not kept", dock: [640, 480], preserve: false, size: ["1px", "1px"] },
  ])("parks off screen ($case)", ({ dock, preserve, size }) => {
    const frame = document.createElement("iframe");
    if (dock) {
      const host = document.createElement("div");
      host.getBoundingClientRect = () => ({ left: 10, top: 20, width: dock[0]!, height: dock[1]! }) as DOMRect;
      placeOverHost(frame, host);
      expect([frame.style.left, frame.style.top, frame.style.zIndex, frame.getAttribute("aria-hidden")]).toEqual(["10px", "20px", "1", null]);
    }
    parkFrame(frame, preserve);
    expect([frame.style.width, frame.style.height]).toEqual(size);
    expect([frame.style.left, frame.style.opacity, frame.style.pointerEvents, frame.getAttribute("aria-hidden")]).toEqual(["-10000px", "0", "none", "true"]);
  });

  it.each([
    [195, 422, 0.5],
    [780, 1688, 1],
    [390, 422, 0.5],
    [0, 500, 1],
    [Number.NaN, 500, 1],
  ])("scales the phone preview to %s × %s as %s", (width, height, scale) => {
    expect(previewScale(width, height)).toBe(scale);
  });
});
