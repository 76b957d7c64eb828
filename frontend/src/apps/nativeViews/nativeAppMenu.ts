// An app's context menu as a native menu of the host window. The framework's menu group builds
// the menu (`menu|new`), shows it at a logical point of the calling window and answers once it
// is dismissed (`menu|popup`), after the chosen item's action event has reached this page; the
// menu resource is closed whatever happened, so menus never pile up in the shell.
import { readMenuItems, MenuRequestError, type MenuRequestItem } from "./menuItems";
import type { Rect } from "./viewGeometry";

/** The part of the shell's script bridge a menu needs. */
export interface MenuShell {
  core?: { invoke(command: string, args?: Record<string, unknown>): Promise<unknown> };
  event?: { listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<() => void> };
  window?: { label?: string };
}

/** Sent by the menu group to the page that opened the menu when one of its items is chosen. */
export const MENU_ITEM_EVENT = "zuvi://menu-item";

export interface MenuOpenRequest {
  x: unknown;
  y: unknown;
  items: unknown;
}

export interface NativeAppMenu {
  open(request: MenuOpenRequest, frame: Rect): Promise<{ key: string | null }>;
  dispose(): void;
}

type FrameworkItem = Record<string, unknown>;

const doubleAmpersands = (text: string) => text.replaceAll("&", "&&");
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function withinFrame(value: unknown, limit: number): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= limit;
}

export function createNativeAppMenu(shell: MenuShell): NativeAppMenu {
  let open = false;
  let disposed = false;
  let counter = 0;

  function frameworkItems(items: MenuRequestItem[], label: string, actions: Map<string, string>): FrameworkItem[] {
    return items.map((item) => {
      if ("separator" in item) return { item: "Separator" };
      const id = `zuvi-app-menu-${label}-${++counter}`;
      const base = { id, text: doubleAmpersands(item.text), enabled: item.enabled };
      if ("items" in item) return { ...base, items: frameworkItems(item.items, label, actions) };
      actions.set(id, item.key);
      return item.checked === undefined ? base : { ...base, checked: item.checked };
    });
  }

  async function show(request: MenuOpenRequest, frame: Rect): Promise<{ key: string | null }> {
    const invoke = shell.core?.invoke?.bind(shell.core);
    const listen = shell.event?.listen?.bind(shell.event);
    if (!invoke || !listen) throw new Error("native_menu_unavailable");
    if (!withinFrame(request.x, frame.width) || !withinFrame(request.y, frame.height)) throw new Error("invalid_menu_position");
    const items = readMenuItems(request.items);
    const label = shell.window?.label ?? "main";
    const actions = new Map<string, string>();
    const tree = frameworkItems(items, label, actions);
    let chosen: string | null = null;
    const unlisten = await listen<{ id?: unknown }>(MENU_ITEM_EVENT, (event) => {
      const key = typeof event?.payload?.id === "string" ? actions.get(event.payload.id) : undefined;
      if (key !== undefined && !disposed) chosen = key;
    });
    let rid: unknown = null;
    try {
      const created = await invoke("plugin:menu|new", { kind: "Menu", options: { items: tree } });
      rid = Array.isArray(created) ? created[0] : created;
      await invoke("plugin:menu|popup", { rid, kind: "Menu", window: label, at: { x: frame.x + request.x, y: frame.y + request.y } });
      await nextTurn();
      return { key: chosen };
    } finally {
      unlisten();
      if (rid !== null) await invoke("plugin:resources|close", { rid }).catch(() => {});
    }
  }

  return {
    async open(request, frame) {
      if (open || disposed) throw new Error("menu_busy");
      open = true;
      try {
        return await show(request, frame);
      } catch (error) {
        throw error instanceof MenuRequestError ? new Error(error.message) : error;
      } finally {
        open = false;
      }
    },
    dispose() {
      disposed = true;
    },
  };
}
