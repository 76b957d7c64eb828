// A stand-in for the shell's `desktop_native_view` command and its "zuvi-native-view" event,
// with the shell's view ids ("surface-N"), its 64-view limit, its codes and a viewport origin
// of {0, 0}. Tests hold an operation's answer back with `hold` and push events with `emit`.
// Operations take effect when called, as on the shell's main thread.

export interface NativeViewCall {
  client: string;
  appId: string;
  partition: string;
  operation: string;
  data: Record<string, unknown>;
}

interface FakeView {
  client: string;
  appId: string;
  url: string;
  history: string[];
}

const CLIENT = /^[\w-]{1,96}$/;
const PARTITION = /^[0-9a-fA-F]{32}$/;
export const FAKE_VIEW_LIMIT = 64;

function checkUrl(url: unknown): string {
  if (typeof url !== "string") throw new Error("url_required");
  if (url === "about:blank") return url;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error("invalid_url");
  }
  if (!["http:", "https:"].includes(parsed.protocol) || parsed.username || parsed.password) throw new Error("unsupported_url");
  return parsed.href;
}

export function createFakeNativeViewShell() {
  const calls: NativeViewCall[] = [];
  const views = new Map<string, FakeView>();
  const disposed = new Set<string>();
  const listeners = new Set<(payload: unknown) => void>();
  const held = new Map<string, Array<() => void>>();
  let next = 1;

  function owned(call: NativeViewCall): [string, FakeView] {
    const id = call.data.id;
    if (typeof id !== "string" || !id) throw new Error("id_required");
    const view = views.get(id);
    if (!view) throw new Error("view_closed");
    if (view.client !== call.client || view.appId !== call.appId) throw new Error("view_not_owned");
    return [id, view];
  }

  function answer(call: NativeViewCall): unknown {
    const { client, operation, data } = call;
    if (!CLIENT.test(client)) throw new Error("invalid_view_parameters");
    switch (operation) {
      case "capabilities":
        return { native: true, cookies: true, persistentStorage: true, ephemeral: true, userAgent: true, minimumMacOS: 14, engine: "WebKitGTK 2.44.0" };
      case "viewport-origin":
        return { x: 0, y: 0 };
      case "dispose-client":
        disposed.add(client);
        for (const [id, view] of views) if (view.client === client) views.delete(id);
        return null;
      case "create": {
        const url = checkUrl(data.url);
        if (!PARTITION.test(call.partition)) throw new Error("invalid_view_parameters");
        if (disposed.has(client)) throw new Error("native_view_owner_invalidated");
        if (views.size >= FAKE_VIEW_LIMIT) throw new Error("native_view_limit");
        const id = `surface-${next++}`;
        views.set(id, { client, appId: call.appId, url, history: [url] });
        return { id };
      }
      case "layout":
        owned(call);
        return null;
      case "close":
        views.delete(owned(call)[0]);
        return null;
      case "navigate": {
        const [id, view] = owned(call);
        view.url = checkUrl(data.url);
        view.history.push(view.url);
        return { id, url: view.url, canGoBack: view.history.length > 1, canGoForward: false };
      }
      case "back":
      case "forward":
      case "reload":
      case "status":
      case "focus": {
        const [id, view] = owned(call);
        return { id, url: view.url, canGoBack: view.history.length > 1, canGoForward: false };
      }
      case "cookies":
        owned(call);
        return [];
      default:
        throw new Error("unknown_native_view_operation");
    }
  }

  return {
    calls,
    views,
    /** The calls of one operation, in order. */
    callsOf: (operation: string) => calls.filter((call) => call.operation === operation),
    async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
      if (command !== "desktop_native_view") throw new Error(`Command ${command} not found`);
      const call = { ...(args as unknown as NativeViewCall), data: { ...(args.data as Record<string, unknown>) } };
      calls.push(call);
      // Like the shell, operations take effect in call order; a held one only answers late.
      let outcome: { value: unknown } | { error: unknown };
      try {
        outcome = { value: answer(call) };
      } catch (error) {
        outcome = { error };
      }
      const waiting = held.get(call.operation);
      if (waiting) await new Promise<void>((resolve) => waiting.push(resolve));
      if ("error" in outcome) throw outcome.error;
      return outcome.value;
    },
    async listen(_name: string, handler: (payload: never) => void): Promise<() => void> {
      listeners.add(handler as (payload: unknown) => void);
      return () => listeners.delete(handler as (payload: unknown) => void);
    },
    emit(payload: { client: string; id: string; kind: string; data?: unknown }): void {
      for (const listener of [...listeners]) listener(payload);
    },
    /** Holds every later call of `operation` until the returned release runs. */
    hold(operation: string): () => void {
      const waiting: Array<() => void> = [];
      held.set(operation, waiting);
      return () => {
        held.delete(operation);
        for (const resolve of waiting.splice(0)) resolve();
      };
    },
  };
}

export type FakeNativeViewShell = ReturnType<typeof createFakeNativeViewShell>;
