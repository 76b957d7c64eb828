// The host side of an app's native views. An app asks, by window message, for child web views
// that the shell lays over its frame; this client checks each request, derives the view's storage
// partition from the app, the signed-in user and the app's partition name, turns the app's
// rectangle into page coordinates, keeps every view's visibility in step with what the user can
// actually see, and relays the shell's view events back to the app.
//
// A client lives from one load of the frame to the next (or to a change of signed-in user). Its
// id is what the shell files the views under, so a reset takes a fresh id, disposes the old
// one, and drops every answer that was still on its way to the previous page.
import type { CopyRoute } from "../../foundation/bridge/copyText";
import type { InstalledApp } from "../api/installed";
import { isObject } from "../api/request";
import { postToFrame, isFromFrame } from "../cloud/frameTarget";
import type { NativeAppMenu } from "./nativeAppMenu";
import { digestHex, ownerKeyOf, partitionNameOf, shellPartition } from "./storageKeys";
import { frameShowsAt, pageShowsOverlay, readRect, toWindowRect, type Rect } from "./viewGeometry";

export const NATIVE_VIEW_COMMAND = "desktop_native_view";
export const NATIVE_VIEW_EVENT = "zuvi-native-view";
export const LAYOUT_INTERVAL_MS = 120;
export const SIGNED_OUT_ERROR = "请先登录 Zuvi";
const CLIPBOARD_LIMIT = 4_000_000;
const VIEW_OPERATIONS = new Set(["navigate", "back", "forward", "reload", "focus", "close", "cookies", "status"]);
/** Shell answers meaning the view no longer exists: a layout pass skips those views. */
const GONE_ERRORS = new Set(["closed", "view_closed", "view_not_owned", "window_closed", "native_view_owner_invalidated"]);

export interface NativeViewShellEvent {
  client?: unknown;
  id?: unknown;
  kind?: unknown;
  data?: unknown;
}

export interface NativeViewHostDeps {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: NativeViewShellEvent) => void): Promise<() => void>;
  /** The session token now; `onTokenChange` tells when it may have changed. */
  token(): string | null;
  onTokenChange(listener: () => void): () => void;
  copyText(text: string): Promise<CopyRoute>;
  menu(): NativeAppMenu;
  newClientId(): string;
  /** The host page's window (messages, resize, visibility, page hide). */
  host?: Window;
}

interface OwnedView {
  bounds: Rect | null;
  visible: boolean;
  applied: string;
}

type ViewState = { visible: true; bounds: Rect } | { visible: false };

class SessionChanged extends Error {
  constructor() {
    super("native_view_session_changed");
  }
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : String(error));

function frameOrigin(frame: HTMLIFrameElement): string | null {
  try {
    const origin = new URL(frame.src).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

/** The frame's content box in page coordinates. */
function frameRect(frame: HTMLIFrameElement): Rect {
  const box = frame.getBoundingClientRect();
  return {
    x: box.left + (frame.clientLeft || 0),
    y: box.top + (frame.clientTop || 0),
    width: frame.clientWidth || box.width,
    height: frame.clientHeight || box.height,
  };
}

/** The shell's "viewport-origin" answer; anything unreadable counts as the window's corner. */
function viewportOffset(answer: unknown): { x: number; y: number } {
  const { x, y } = isObject(answer) ? answer : {};
  return typeof x === "number" && Number.isFinite(x) && typeof y === "number" && Number.isFinite(y) ? { x, y } : { x: 0, y: 0 };
}

export function attachNativeViewHost(frame: HTMLIFrameElement, app: InstalledApp, deps: NativeViewHostDeps): () => void {
  if (!frameOrigin(frame)) return () => {};
  const host = deps.host ?? window;
  const appId = app.manifest.id;
  const views = new Map<unknown, OwnedView>();
  const menu = deps.menu();
  let clientId = deps.newClientId();
  let clientUsed = false;
  let lastDisposed: string | null = null;
  let generation = 0;
  let destroyed = false;
  let ownerKey = ownerKeyOf(deps.token());
  let menuOpen = false;
  let pass: Promise<void> | null = null;
  let passAgain = false;
  let timer: ReturnType<typeof setInterval> | null = null;
  let unlistenShell: (() => void) | null = null;

  const post = (message: Record<string, unknown>) => {
    if (!destroyed) postToFrame(frame, message);
  };

  function callShell(operation: string, data: Record<string, unknown>, partition = "", client = clientId): Promise<unknown> {
    if (client === clientId) clientUsed = true;
    return deps.invoke(NATIVE_VIEW_COMMAND, { client, appId, partition, operation, data });
  }

  function dispose(client: string): void {
    if (client === lastDisposed) return;
    lastDisposed = client;
    void deps.invoke(NATIVE_VIEW_COMMAND, { client, appId, partition: "", operation: "dispose-client", data: {} }).catch(() => {});
  }

  function forgetViews(): void {
    views.clear();
    stopTimer();
  }

  function reset(): void {
    const previous = clientId;
    const used = clientUsed;
    clientId = deps.newClientId();
    clientUsed = false;
    generation += 1;
    forgetViews();
    if (used) dispose(previous);
    post({ type: "zuvi:native-view:reset" });
  }

  /** The owner now; a different signed-in user resets the client first. */
  function currentOwner(): string | null {
    const key = ownerKeyOf(deps.token());
    if (key !== ownerKey) {
      ownerKey = key;
      if (!destroyed) reset();
    }
    return key;
  }

  // ---- visibility and layout passes ----

  function effectiveState(view: OwnedView): ViewState {
    if (!view.visible || !view.bounds) return { visible: false };
    const placed = toWindowRect(frameRect(frame), view.bounds, host.innerWidth, host.innerHeight);
    if (!placed || !frameShowsAt(frame, placed) || pageShowsOverlay(frame.ownerDocument)) return { visible: false };
    return { visible: true, bounds: placed };
  }

  async function layoutOnce(): Promise<void> {
    const started = generation;
    for (const [id, view] of [...views]) {
      if (destroyed || menuOpen || started !== generation) return;
      if (views.get(id) !== view) continue;
      const state = effectiveState(view);
      const text = JSON.stringify(state);
      if (text === view.applied) continue;
      try {
        await callShell("layout", { id, ...state });
        view.applied = text;
      } catch (error) {
        if (started !== generation || views.get(id) !== view || GONE_ERRORS.has(errorText(error))) continue;
        return;
      }
    }
  }

  function runLayoutPass(): Promise<void> {
    if (pass) {
      passAgain = true;
      return pass;
    }
    pass = (async () => {
      do {
        passAgain = false;
        await layoutOnce();
      } while (passAgain && !destroyed);
    })().finally(() => {
      pass = null;
    });
    return pass;
  }

  const schedulePass = () => {
    if (views.size > 0) void runLayoutPass();
  };

  function startTimer(): void {
    if (timer === null && !destroyed) timer = setInterval(schedulePass, LAYOUT_INTERVAL_MS);
  }

  function stopTimer(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function own(id: unknown, bounds: Rect | null): void {
    views.set(id, { bounds, visible: false, applied: "" });
    startTimer();
  }

  function forget(id: unknown): void {
    views.delete(id);
    if (views.size === 0) stopTimer();
  }

  // ---- requests ----

  async function handle(operation: unknown, data: Record<string, unknown>, started: number): Promise<unknown> {
    const changed = () => destroyed || started !== generation;
    const ensureSame = () => {
      if (changed()) throw new SessionChanged();
    };
    await listening;
    ensureSame();
    if (operation === "capabilities") {
      const answer = await callShell("capabilities", {});
      ensureSame();
      return { ...(isObject(answer) ? answer : {}), storageKey: ownerKey ? digestHex(ownerKey) : null };
    }
    if (!ownerKey) throw new Error(SIGNED_OUT_ERROR);
    if (operation === "clipboard-write") return writeClipboard(data.text);
    if (operation === "menu") return openMenu(data, ensureSame);
    if (operation === "create") return create(data, ensureSame, ownerKey);
    const id = data.id;
    const view = views.get(id);
    if (view === undefined) throw new Error("view_not_owned");
    if (operation === "layout") {
      if (data.bounds !== undefined) view.bounds = readRect(data.bounds);
      view.visible = data.visible === true;
      await runLayoutPass();
      return { visible: effectiveState(view).visible };
    }
    if (typeof operation !== "string" || !VIEW_OPERATIONS.has(operation)) throw new Error("unknown_native_view_operation");
    if (operation === "focus" && !effectiveState(view).visible) return { focused: false };
    if (operation === "close") forget(id);
    const answer = await callShell(operation, data);
    ensureSame();
    return answer;
  }

  async function writeClipboard(text: unknown): Promise<unknown> {
    if (typeof text !== "string" || text.length > CLIPBOARD_LIMIT) throw new Error("invalid_clipboard_text");
    if ((await deps.copyText(text)) === null) throw new Error("clipboard_write_failed");
    return { copied: true };
  }

  async function openMenu(data: Record<string, unknown>, ensureSame: () => void): Promise<unknown> {
    if (menuOpen) throw new Error("menu_busy");
    menuOpen = true;
    try {
      const origin = await callShell("viewport-origin", {});
      ensureSame();
      const offset = viewportOffset(origin);
      const box = frameRect(frame);
      return await menu.open({ x: data.x, y: data.y, items: data.items }, { ...box, x: box.x + offset.x, y: box.y + offset.y });
    } finally {
      menuOpen = false;
      schedulePass();
    }
  }

  async function create(data: Record<string, unknown>, ensureSame: () => void, owner: string): Promise<unknown> {
    const ephemeral = data.ephemeral;
    if (ephemeral !== undefined && typeof ephemeral !== "boolean") throw new Error("invalid_ephemeral");
    const name = partitionNameOf(ephemeral === true, data.partition);
    if (name === null) throw new Error("invalid_storage_partition");
    const requested = readRect(data.bounds);
    const placed = requested && toWindowRect(frameRect(frame), requested, host.innerWidth, host.innerHeight);
    if (!requested || !placed) throw new Error("invalid_viewport");
    const client = clientId;
    const answer = await callShell("create", { url: data.url, bounds: placed, userAgent: data.userAgent, ephemeral: ephemeral === true }, shellPartition(appId, owner, name), client);
    const id = isObject(answer) ? answer.id : undefined;
    try {
      ensureSame();
    } catch (error) {
      // The page that asked is gone: its view must not outlive it under the old client.
      if (id !== undefined) void callShell("close", { id }, "", client).catch(() => {});
      throw error;
    }
    if (id !== undefined) own(id, requested);
    return answer;
  }

  const onMessage = (event: MessageEvent) => {
    if (destroyed || !isFromFrame(frame, event)) return;
    const message = event.data;
    if (!isObject(message) || message.type !== "zuvi:native-view" || typeof message.requestId !== "string") return;
    const requestId = message.requestId;
    const data = isObject(message.data) ? message.data : {};
    currentOwner();
    const started = generation;
    handle(message.operation, data, started).then(
      (result) => {
        if (!destroyed && started === generation) post({ type: "zuvi:native-view:result", requestId, result });
      },
      (error) => post({ type: "zuvi:native-view:result", requestId, error: errorText(error) }),
    );
  };

  // ---- shell events ----

  const onShellEvent = (payload: NativeViewShellEvent) => {
    if (destroyed || !isObject(payload) || payload.client !== clientId) return;
    const { id, kind, data } = payload;
    if (kind === "created") {
      const parent = views.get(isObject(data) ? data.parent : undefined);
      if (parent) own(id, parent.bounds);
      else void callShell("close", { id }).catch(() => {});
    } else if (kind === "closed" && views.has(id)) {
      forget(id);
      void callShell("close", { id }).catch(() => {});
    }
    post({ type: "zuvi:native-view:event", id, kind, data });
  };

  const listening: Promise<void> = deps
    .listen(NATIVE_VIEW_EVENT, onShellEvent)
    .then((unlisten) => {
      if (destroyed) unlisten();
      else unlistenShell = unlisten;
    })
    .catch(() => {});

  // ---- lifecycle ----

  function tearDown(): void {
    if (destroyed) return;
    destroyed = true;
    generation += 1;
    forgetViews();
    if (clientUsed) dispose(clientId);
  }

  const onLoad = () => {
    if (!destroyed) reset();
  };
  const attributes = new MutationObserver(schedulePass);
  attributes.observe(frame, { attributes: true, attributeFilter: ["style", "class", "hidden"] });
  const subscriptions: Array<[EventTarget, string, (event: never) => void]> = [
    [host, "message", onMessage],
    [host, "resize", schedulePass],
    [host, "pagehide", tearDown],
    [host, "unload", tearDown],
    [frame.ownerDocument, "visibilitychange", schedulePass],
    [frame, "load", onLoad],
  ];
  for (const [target, name, listener] of subscriptions) target.addEventListener(name, listener as EventListener);
  const stopTokenWatch = deps.onTokenChange(() => void currentOwner());

  return () => {
    tearDown();
    stopTimer();
    attributes.disconnect();
    for (const [target, name, listener] of subscriptions) target.removeEventListener(name, listener as EventListener);
    stopTokenWatch();
    unlistenShell?.();
    menu.dispose();
  };
}
