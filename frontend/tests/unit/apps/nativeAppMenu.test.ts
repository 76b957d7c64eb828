import { describe, expect, it } from "vitest";
import { createNativeAppMenu, MENU_ITEM_EVENT, type MenuShell } from "../../../src/apps/nativeViews/nativeAppMenu";

type Item = { id?: string; text?: string; items?: Item[]; item?: string; checked?: boolean };

/** The framework's menu group, scripted: `choose` picks an item by its text when the menu pops
 * up (its action event reaches the page before `popup` answers); null dismisses it. */
function scriptedShell(choose: string | null, options: { failPopup?: boolean; noMenus?: boolean } = {}) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const handlers = new Set<(event: { payload: unknown }) => void>();
  const menus = new Map<number, Item[]>();
  const find = (items: Item[], text: string): Item | undefined => items.map((item) => (item.text === text ? item : find(item.items ?? [], text))).find(Boolean);
  const shell: MenuShell = {
    window: { label: "popout:7" },
    core: {
      async invoke(command, args = {}) {
        calls.push({ command, args });
        if (command === "plugin:menu|new") {
          const rid = menus.size + 1;
          menus.set(rid, (args.options as { items: Item[] }).items);
          return [rid, "menu"];
        }
        if (command === "plugin:menu|popup") {
          if (options.failPopup) throw new Error("window_closed");
          const chosen = choose === null ? undefined : find(menus.get(args.rid as number)!, choose);
          if (chosen) for (const handler of handlers) handler({ payload: { id: chosen.id } });
          return null;
        }
        if (command === "plugin:resources|close") return null;
        throw new Error(`Command ${command} not found`);
      },
    },
    event: options.noMenus
      ? undefined
      : {
          async listen<T>(name: string, handler: (event: { payload: T }) => void) {
            expect(name).toBe(MENU_ITEM_EVENT);
            handlers.add(handler as (event: { payload: unknown }) => void);
            return () => handlers.delete(handler as (event: { payload: unknown }) => void);
          },
        },
  };
  return { shell, calls, listening: () => handlers.size };
}

const frame = { x: 100, y: 50, width: 400, height: 300 };
const items = [
  { text: "A&B", key: "ab" },
  { separator: true },
  { text: "More", items: [{ text: "Wrap", key: "wrap", checked: true }, { text: "Off", key: "off", enabled: false }] },
];

describe("native app menus", () => {
  it("answers the chosen key, builds framework items and always closes the menu", async () => {
    const bed = scriptedShell("Wrap");
    const menu = createNativeAppMenu(bed.shell);
    expect(await menu.open({ x: 10, y: 20, items }, frame)).toEqual({ key: "wrap" });
    const [created, popup, closed] = bed.calls;
    expect(created).toEqual({
      command: "plugin:menu|new",
      args: {
        kind: "Menu",
        options: {
          items: [
            { id: "zuvi-app-menu-popout:7-1", text: "A&&B", enabled: true },
            { item: "Separator" },
            {
              id: "zuvi-app-menu-popout:7-2",
              text: "More",
              enabled: true,
              items: [
                { id: "zuvi-app-menu-popout:7-3", text: "Wrap", enabled: true, checked: true },
                { id: "zuvi-app-menu-popout:7-4", text: "Off", enabled: false },
              ],
            },
          ],
        },
      },
    });
    expect(popup).toEqual({ command: "plugin:menu|popup", args: { rid: 1, kind: "Menu", window: "popout:7", at: { x: 110, y: 70 } } });
    expect(closed).toEqual({ command: "plugin:resources|close", args: { rid: 1 } });
    expect(bed.listening()).toBe(0);
  });

  it("answers null when dismissed, and closes the menu when the popup fails", async () => {
    expect(await createNativeAppMenu(scriptedShell(null).shell).open({ x: 0, y: 0, items }, frame)).toEqual({ key: null });
    const failing = scriptedShell("A&&B", { failPopup: true });
    await expect(createNativeAppMenu(failing.shell).open({ x: 0, y: 0, items }, frame)).rejects.toThrow("window_closed");
    expect(failing.calls.at(-1)?.command).toBe("plugin:resources|close");
  });

  it.each([
    ["x past the frame", { x: 401, y: 0 }, "invalid_menu_position"],
    ["a negative y", { x: 0, y: -1 }, "invalid_menu_position"],
    ["a text position", { x: "1", y: 0 }, "invalid_menu_position"],
  ])("refuses %s", async (_name, at, code) => {
    const bed = scriptedShell(null);
    await expect(createNativeAppMenu(bed.shell).open({ ...at, items }, frame)).rejects.toThrow(code);
    expect(bed.calls).toEqual([]);
  });

  it("opens one menu at a time, none after dispose, and none without the menu facility", async () => {
    const menu = createNativeAppMenu(scriptedShell(null).shell);
    const first = menu.open({ x: 0, y: 0, items }, frame);
    await expect(menu.open({ x: 0, y: 0, items }, frame)).rejects.toThrow("menu_busy");
    await first;
    menu.dispose();
    await expect(menu.open({ x: 0, y: 0, items }, frame)).rejects.toThrow("menu_busy");
    await expect(createNativeAppMenu(scriptedShell(null, { noMenus: true }).shell).open({ x: 0, y: 0, items }, frame)).rejects.toThrow("native_menu_unavailable");
    await expect(createNativeAppMenu(scriptedShell(null).shell).open({ x: 0, y: 0, items: [{ text: "x".repeat(161), key: "k" }] }, frame)).rejects.toThrow("invalid_menu_title");
  });
});
