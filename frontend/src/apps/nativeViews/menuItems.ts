// An app's context-menu request, checked before anything reaches the shell: the menu is drawn
// by the system with the host's authority, so its size, nesting and texts are bounded and every
// choice maps back to exactly one key the app gave.

export type MenuRequestItem =
  | { separator: true }
  | { text: string; enabled: boolean; items: MenuRequestItem[] }
  | { text: string; enabled: boolean; key: string; checked?: boolean };

export const MENU_LIMITS = Object.freeze({ depth: 3, perList: 210, total: 450, text: 160 });
const KEY = /^[\w-]{1,100}$/;

export class MenuRequestError extends Error {}

const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === "object" && !Array.isArray(value);

/** The checked menu, or a MenuRequestError with "invalid_menu", "invalid_menu_title" or
 * "invalid_menu_action". */
export function readMenuItems(items: unknown): MenuRequestItem[] {
  const keys = new Set<string>();
  let total = 0;

  function readList(list: unknown, depth: number): MenuRequestItem[] {
    if (!Array.isArray(list) || depth > MENU_LIMITS.depth || list.length > MENU_LIMITS.perList) throw new MenuRequestError("invalid_menu");
    total += list.length;
    if (total > MENU_LIMITS.total) throw new MenuRequestError("invalid_menu");
    return list.map((item) => readItem(item, depth));
  }

  function readItem(item: unknown, depth: number): MenuRequestItem {
    if (!isObject(item)) throw new MenuRequestError("invalid_menu");
    if (item.separator === true) return { separator: true };
    const { text, enabled = true, checked } = item;
    if (typeof text !== "string" || !text.trim() || text.length > MENU_LIMITS.text) throw new MenuRequestError("invalid_menu_title");
    if (typeof enabled !== "boolean") throw new MenuRequestError("invalid_menu");
    if (item.items !== undefined) return { text, enabled, items: readList(item.items, depth + 1) };
    const key = item.key;
    if (typeof key !== "string" || !KEY.test(key) || keys.has(key)) throw new MenuRequestError("invalid_menu_action");
    keys.add(key);
    if (checked !== undefined && typeof checked !== "boolean") throw new MenuRequestError("invalid_menu");
    return checked === undefined ? { text, enabled, key } : { text, enabled, key, checked };
  }

  return readList(items, 1);
}
