// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { InstalledApp } from "../../../src/apps/api/installed";
import { attachAppBridge, type AppBridgeOptions } from "../../../src/apps/bridge/appBridge";
import type { FileAccessQuestion } from "../../../src/apps/bridge/FileAccessPrompt";
import { currentFriendPickRequest, resetFriendPickQueueForTests, settleFriendPick } from "../../../src/apps/bridge/friendPickQueue";

const originOf = (id: string) => `http://${id}.localhost:23478`;
const appRecord = (id: string, permissions?: Record<string, unknown>): InstalledApp => ({ manifest: { id, name: `应用${id}`, ...(permissions ? { permissions } : {}) } });

interface Answer {
  type: string;
  requestId?: string;
  [field: string]: unknown;
}

/** The host window, the shell's file commands and the user's answers to path questions. */
function setUp(options: { shell?: boolean; answers?: Record<string, unknown> } = {}) {
  const host = new EventTarget() as unknown as Window;
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const questions: Array<{ question: FileAccessQuestion; settle(allowed: boolean): void }> = [];
  const answers: Record<string, unknown> = { desktop_fs_read_file: { name: "n", size: 1, contentBase64: "eA==" }, desktop_fs_write_file: 1, ...options.answers };
  const files: AppBridgeOptions["files"] = {
    pathStyle: "posix",
    hasShell: () => options.shell !== false,
    invoke(command, args) {
      if (options.shell === false) return null;
      calls.push({ command, args });
      const answer = answers[command];
      return typeof answer === "function" ? Promise.resolve().then(() => (answer as () => unknown)()) : Promise.resolve(answer ?? null);
    },
    askFileAccess(question) {
      let settle!: (allowed: boolean) => void;
      const answer = new Promise<boolean>((resolve) => (settle = resolve));
      questions.push({ question, settle });
      return { answer, withdraw: () => settle(false) };
    },
  };
  const relayed: unknown[][] = [];

  function frame(app: InstalledApp, extra: Partial<AppBridgeOptions> = {}) {
    const id = app.manifest.id;
    const element = document.createElement("iframe");
    element.src = `${originOf(id)}/ext/${id}/ui/index.html`;
    const posted: Array<{ message: Answer; target: string }> = [];
    const contentWindow = { postMessage: (message: Answer, target: string) => posted.push({ message, target }) };
    Object.defineProperty(element, "contentWindow", { get: () => contentWindow });
    const bridge = attachAppBridge(element, app, {
      windowTarget: host,
      attachCloudConfigInjector: () => undefined,
      appLinkRequest: async (...args) => (relayed.push(args), { ok: true }),
      files,
      ...extra,
    });
    return {
      element,
      window: contentWindow,
      bridge,
      /** What reached the app: posts on any other origin would be dropped by the browser. */
      received: () => posted.filter((post) => post.target === originOf(id)).map((post) => post.message),
      wrongOrigin: () => posted.filter((post) => post.target !== originOf(id)),
      ask(data: Record<string, unknown>, from: { source?: unknown; origin?: string } = {}) {
        host.dispatchEvent(Object.assign(new Event("message"), { data, source: from.source ?? contentWindow, origin: from.origin ?? originOf(id) }));
      },
    };
  }
  return { host, calls, questions, relayed, frame };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => resetFriendPickQueueForTests());

describe("which messages the bridge takes", () => {
  it("ignores every request from another window, another origin, or naming another app, unanswered", async () => {
    const bed = setUp({ answers: { desktop_fs_dialog: "/home/u/picked.txt" } });
    const a = bed.frame(appRecord("a", { read: true, write: true }));
    const b = bed.frame(appRecord("b"));
    const popup = {};
    const requests = [
      { type: "zuvi:fs:dialog", requestId: "1", mode: "pick-file" },
      { type: "zuvi:fs:read", requestId: "2", path: "/home/u/picked.txt" },
      { type: "zuvi:fs:write", requestId: "3", path: "/home/u/picked.txt", contentBase64: "eA==" },
      { type: "zuvi:friends:pick", requestId: "4" },
      { type: "zuvi:app-link:request", requestId: "5", operation: "pending" },
      { type: "zuvi:debug:resize", width: 900, height: 900 },
    ];
    const senders = [
      { source: a.window, origin: "http://evil.localhost:23478" }, // A's frame after navigating away
      { source: popup, origin: originOf("a") }, // a window A opened
      { source: b.window, origin: originOf("a") }, // another app's frame
      { source: a.window, origin: "null" },
    ];
    for (const from of senders) for (const request of requests) a.ask(request, from);
    for (const request of requests) a.ask({ ...request, pluginId: "b" });
    await settled();
    expect([bed.calls, bed.relayed, a.received(), b.received(), currentFriendPickRequest(), a.element.style.width]).toEqual([[], [], [], [], null, ""]);

    // B speaking for itself reaches B's bridge only, under B's id.
    b.ask({ type: "zuvi:app-link:request", requestId: "6", operation: "pending", params: { appId: "a" } });
    await settled();
    expect([bed.relayed, a.received()]).toEqual([[["b", "pending", { appId: "a" }]], []]);

    // A theme query is answered, but only ever on the app's origin.
    a.ask({ type: "zuvi.theme.query" }, senders[0]);
    expect(a.received().map((m) => m.type)).toEqual(["zuvi.theme.changed"]);
    expect(a.wrongOrigin()).toEqual([]);
  });

  it("pushes the theme on load and on every change, then the app-link refresh; a cleaned-up bridge posts nothing", async () => {
    const bed = setUp();
    const a = bed.frame(appRecord("a"));
    localStorage.setItem("zuvi.theme.preference", "light");
    a.element.dispatchEvent(new Event("load"));
    bed.host.dispatchEvent(new CustomEvent("zuviThemeChanged", { detail: { preference: "dark", resolved: "dark" } }));
    expect(a.received()).toEqual([
      { type: "zuvi.theme.changed", resolved: "light", preference: "light" },
      { type: "zuvi:app-link:refresh" },
      { type: "zuvi.theme.changed", resolved: "dark", preference: "dark" },
    ]);
    a.bridge();
    a.element.dispatchEvent(new Event("load"));
    bed.host.dispatchEvent(new CustomEvent("zuviThemeChanged", { detail: { preference: "light", resolved: "light" } }));
    a.ask({ type: "zuvi.theme.query" });
    expect(a.received()).toHaveLength(3);
  });
});

describe("file requests", () => {
  it("serves a read-only app's picked file and folder, refuses writes and asks for anything else", async () => {
    const picks = ["/home/u/picked.txt", "/home/u/docs"];
    const bed = setUp({ answers: { desktop_fs_dialog: () => picks.shift() } });
    const a = bed.frame(appRecord("a", { read: ["~"] }));
    a.ask({ type: "zuvi:fs:dialog", requestId: "d1", mode: "pick-file", title: "选择" });
    a.ask({ type: "zuvi:fs:dialog", requestId: "d2", mode: "pick-folder" });
    await settled();
    expect(bed.calls.map((call) => call.args.title)).toEqual(["应用a — 选择", "应用a"]);

    a.ask({ type: "zuvi:fs:read", requestId: "r1", path: "/home/u/picked.txt" });
    a.ask({ type: "zuvi:fs:read", requestId: "r2", path: "/home/u/docs/sub/n.txt" });
    a.ask({ type: "zuvi:fs:write", requestId: "w1", path: "/home/u/picked.txt", contentBase64: "eA==" });
    a.ask({ type: "zuvi:fs:read", requestId: "r3", path: "relative.txt" });
    await settled();
    expect(bed.calls.slice(2)).toEqual([
      { command: "desktop_fs_read_file", args: { path: "/home/u/picked.txt" } },
      { command: "desktop_fs_read_file", args: { path: "/home/u/docs/sub/n.txt" } },
    ]);

    // Outside the picks: the user is asked with the normalised path; a second question waits for
    // nobody, it is denied at once.
    a.ask({ type: "zuvi:fs:read", requestId: "r4", path: "/home/u/picked.txt/../x" });
    a.ask({ type: "zuvi:fs:read", requestId: "r5", path: "/etc/shadow" });
    await settled();
    expect(bed.questions.map((q) => q.question)).toEqual([{ appName: "应用a", operation: "read", path: "/home/u/x" }]);
    bed.questions[0]!.settle(false);
    await settled();
    a.ask({ type: "zuvi:fs:read", requestId: "r6", path: "/home/u/x" });
    await settled();
    bed.questions[1]!.settle(true);
    await settled();
    a.ask({ type: "zuvi:fs:read", requestId: "r7", path: "/home/u/./x" });
    await settled();
    expect(bed.questions).toHaveLength(2);
    expect(bed.calls.slice(4).map((call) => call.args.path)).toEqual(["/home/u/x", "/home/u/x"]);
    const byRequest = (m: Answer) => m.requestId!;
    expect(a.received().filter((m) => m.type !== "zuvi:fs:dialog:result").sort((x, y) => byRequest(x).localeCompare(byRequest(y)))).toEqual([
      { type: "zuvi:fs:read:result", requestId: "r1", result: { name: "n", size: 1, contentBase64: "eA==" } },
      { type: "zuvi:fs:read:result", requestId: "r2", result: { name: "n", size: 1, contentBase64: "eA==" } },
      { type: "zuvi:fs:read:result", requestId: "r3", error: "fs_path_denied" },
      { type: "zuvi:fs:read:result", requestId: "r4", error: "fs_path_denied" },
      { type: "zuvi:fs:read:result", requestId: "r5", error: "fs_path_denied" },
      { type: "zuvi:fs:read:result", requestId: "r6", result: { name: "n", size: 1, contentBase64: "eA==" } },
      { type: "zuvi:fs:read:result", requestId: "r7", result: { name: "n", size: 1, contentBase64: "eA==" } },
      { type: "zuvi:fs:write:result", requestId: "w1", error: "fs_permission_denied" },
    ]);
  });

  it("answers null outside the shell, passes the shell's failure text on, and withdraws a question when the frame goes", async () => {
    const outside = setUp({ shell: false });
    const a = outside.frame(appRecord("a", { read: true, write: true }));
    a.ask({ type: "zuvi:fs:dialog", requestId: "d", mode: "pick-file" });
    a.ask({ type: "zuvi:fs:read", requestId: "r", path: "/x" });
    a.ask({ type: "zuvi:fs:write", requestId: "w", path: "/x", contentBase64: "" });
    await settled();
    expect(a.received()).toEqual([
      { type: "zuvi:fs:dialog:result", requestId: "d", path: null },
      { type: "zuvi:fs:read:result", requestId: "r", result: null },
      { type: "zuvi:fs:write:result", requestId: "w", size: null },
    ]);

    const inside = setUp({ answers: { desktop_fs_write_file: () => Promise.reject("写入文件失败 /w/f: denied") } });
    const w = inside.frame(appRecord("w", { write: true }));
    w.ask({ type: "zuvi:fs:write", requestId: "w1", path: "/w/f", contentBase64: "eA==" });
    await settled();
    inside.questions[0]!.settle(true);
    await settled();
    expect(w.received()).toEqual([{ type: "zuvi:fs:write:result", requestId: "w1", error: "写入文件失败 /w/f: denied" }]);
    w.ask({ type: "zuvi:fs:write", requestId: "w2", path: "/w/other", contentBase64: "eA==" });
    await settled();
    w.bridge();
    await settled();
    expect(w.received()).toHaveLength(1);
    expect(inside.calls).toHaveLength(1);
  });
});

describe("friend picks", () => {
  it("queues two apps' picks in order, answers each its own, and cancels a second pick from a waiting frame at once", async () => {
    const bed = setUp();
    const a = bed.frame(appRecord("a"));
    const b = bed.frame(appRecord("b"));
    a.ask({ type: "zuvi:friends:pick", requestId: "a1", note: "<b>一起玩</b>" });
    b.ask({ type: "zuvi:friends:pick", requestId: "b1", note: 7 });
    a.ask({ type: "zuvi:friends:pick", requestId: "a2" });
    await settled();
    expect(currentFriendPickRequest()).toMatchObject({ appName: "应用a", note: "<b>一起玩</b>" });
    expect(a.received()).toEqual([{ type: "zuvi:friends:pick:result", requestId: "a2", canceled: true }]);

    settleFriendPick({ userIds: ["u1", "u2"], text: "来" });
    await settled();
    expect(currentFriendPickRequest()).toMatchObject({ appName: "应用b" });
    expect(currentFriendPickRequest()!.note).toBeUndefined();
    settleFriendPick();
    await settled();
    expect(currentFriendPickRequest()).toBeNull();
    expect(a.received()[1]).toEqual({ type: "zuvi:friends:pick:result", requestId: "a1", userIds: ["u1", "u2"], text: "来" });
    expect(b.received()).toEqual([{ type: "zuvi:friends:pick:result", requestId: "b1", canceled: true }]);

    // A destroyed frame's request is still settled in turn, but nothing is posted any more.
    b.ask({ type: "zuvi:friends:pick", requestId: "b2" });
    b.bridge();
    settleFriendPick({ userIds: ["u1"], text: "" });
    await settled();
    expect(b.received()).toHaveLength(1);
  });
});

it("relays app links with the frame's own app id, and sizes the frame for a debug resize", async () => {
  const bed = setUp();
  const failing = vi.fn(async () => Promise.reject(new Error("unknown_app_link_operation")));
  const a = bed.frame(appRecord("a"));
  const c = bed.frame(appRecord("c"), { appLinkRequest: failing });
  a.ask({ type: "zuvi:app-link:request", requestId: "l1", operation: "pending", params: { appId: "victim" } });
  a.ask({ type: "zuvi:app-link:request", requestId: "l2", operation: "claim", params: ["x"] });
  a.ask({ type: "zuvi:app-link:request", requestId: "l3", operation: 5 });
  c.ask({ type: "zuvi:app-link:request", requestId: "l4", operation: "nope" });
  await settled();
  expect(bed.relayed).toEqual([
    ["a", "pending", { appId: "victim" }],
    ["a", "claim", {}],
  ]);
  expect(a.received().map((m) => m.requestId)).toEqual(["l1", "l2"]);
  expect(c.received()).toEqual([{ type: "zuvi:app-link:result", requestId: "l4", error: "unknown_app_link_operation" }]);

  a.ask({ type: "zuvi:debug:resize", width: 50, height: "x" });
  expect([a.element.style.getPropertyValue("width"), a.element.style.getPropertyValue("height"), a.element.style.getPropertyPriority("width")]).toEqual(["200px", "200px", "important"]);
  a.ask({ type: "zuvi:debug:resize", width: 9000, height: 640 });
  expect([a.element.style.width, a.element.style.maxHeight, a.element.style.display]).toEqual(["4000px", "640px", "block"]);
  a.ask({ type: "zuvi:debug:resize", reset: true });
  expect([a.element.style.width, a.element.style.height, a.element.style.border]).toEqual(["", "", ""]);
});

it("takes a newer record of its own app only: a new cloud owner gets a fresh injector, new permissions count at once", async () => {
  const bed = setUp();
  const injectors: Array<{ owner: unknown; refreshed: number; cleaned: boolean }> = [];
  const attachCloudConfigInjector = (_frame: HTMLIFrameElement, app: InstalledApp) => {
    const injector = { owner: app.manifest.ownerUserId, refreshed: 0, cleaned: false };
    injectors.push(injector);
    return { refresh: () => void injector.refreshed++, cleanup: () => void (injector.cleaned = true) };
  };
  const cloud = (owner: string, permissions?: Record<string, unknown>) => ({ manifest: { ...appRecord("a", permissions).manifest, cloud: { enabled: true }, ownerUserId: owner } });
  const a = bed.frame(cloud("u1"), { attachCloudConfigInjector });
  a.bridge.updatePlugin(cloud("u1", { write: true }));
  a.bridge.updatePlugin({ manifest: { id: "other", ownerUserId: "u2" } });
  expect(injectors).toEqual([{ owner: "u1", refreshed: 0, cleaned: false }]);
  a.bridge.updatePlugin(cloud("u2", { write: true }));
  expect(injectors).toEqual([
    { owner: "u1", refreshed: 0, cleaned: true },
    { owner: "u2", refreshed: 1, cleaned: false },
  ]);

  a.ask({ type: "zuvi:fs:write", requestId: "w", path: "/tmp/f", contentBase64: "eA==" });
  await settled();
  expect(bed.questions.map((q) => q.question.operation)).toEqual(["write"]);
  a.bridge();
  a.bridge.updatePlugin(cloud("u3"));
  expect(injectors).toHaveLength(2);
  expect(injectors[1]!.cleaned).toBe(true);
});
