// A stand-in for the shell bridge's current-window object: state the test can change, recorded
// actions and window events the test can fire.

type Handler = () => void;

export interface FakeWindow {
  state: { maximized: boolean; fullscreen: boolean };
  actions: string[];
  fire(event: "onResized" | "onScaleChanged" | "onFocus" | "onBlur"): void;
  listenerCount(): number;
  remove(): void;
}

export function installFakeWindow(): FakeWindow {
  const state = { maximized: false, fullscreen: false };
  const actions: string[] = [];
  const handlers = new Map<string, Set<Handler>>();
  const on = (name: string) => async (handler: Handler) => {
    const set = handlers.get(name) ?? new Set<Handler>();
    set.add(handler);
    handlers.set(name, set);
    return () => set.delete(handler);
  };
  const win = {
    label: "main",
    isMaximized: async () => state.maximized,
    isFullscreen: async () => state.fullscreen,
    minimize: async () => void actions.push("minimize"),
    toggleMaximize: async () => void actions.push("toggleMaximize"),
    close: async () => void actions.push("close"),
    setFullscreen: async (value: boolean) => void actions.push(`setFullscreen:${value}`),
    onResized: on("onResized"),
    onScaleChanged: on("onScaleChanged"),
    onFocus: on("onFocus"),
    onBlur: on("onBlur"),
  };
  (window as unknown as { __ZUVI_SHELL__?: unknown }).__ZUVI_SHELL__ = { window: win };
  return {
    state,
    actions,
    fire(event) {
      for (const handler of handlers.get(event) ?? []) handler();
    },
    listenerCount: () => [...handlers.values()].reduce((sum, set) => sum + set.size, 0),
    remove() {
      delete (window as unknown as { __ZUVI_SHELL__?: unknown }).__ZUVI_SHELL__;
    },
  };
}
