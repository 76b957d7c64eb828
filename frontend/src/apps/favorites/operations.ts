// Favourite apps as an operation log: each device numbers its own operations, and a state records
// the highest number applied per device, so replaying or re-sending an operation changes nothing.
// Everything here is pure; the store keeps the log and talks to the daemon.
import { isValidPluginId } from "../../foundation/daemon";

export const ALL_CATEGORY = "全部";
export const MAX_ENTRIES = 10_000;
export const MAX_CLIENTS = 1_000;
export const MAX_IMPORT_IDS = 1_000;

export const FAVORITES_FULL = "收藏存储已达上限";
const MALFORMED = "收藏操作格式错误";
const BAD_SEQUENCE = "收藏操作序号无效";
const MISSING = "缺少收藏操作";
const UNSUPPORTED = "不支持的收藏操作";

export interface FavoritesState {
  entries: Record<string, boolean>;
  order: string[];
  category: string;
  /** Client id → the highest sequence of that client applied. */
  clients: Record<string, number>;
}

export type FavoriteOperation =
  | { kind: "set"; id: string; favorite: boolean }
  | { kind: "import"; ids: string[] }
  | { kind: "move"; id: string; before: string | null }
  | { kind: "category"; value: string };

export interface FavoriteCommand {
  clientId: string;
  sequence: number;
  operation: FavoriteOperation;
}

export class FavoritesError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "FavoritesError";
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
/** Own keys only: an id such as "constructor" must never read the object's prototype. */
export const own = <T>(map: Record<string, T>, key: string): T | undefined => (Object.hasOwn(map, key) ? map[key] : undefined);
const isSequence = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 1;

export const emptyFavoritesState = (): FavoritesState => ({ entries: {}, order: [], category: ALL_CATEGORY, clients: {} });

function validOperation(value: Record<string, unknown>): FavoriteOperation | null {
  switch (value.kind) {
    case "set":
      return isValidPluginId(value.id) && typeof value.favorite === "boolean" ? { kind: "set", id: value.id, favorite: value.favorite } : null;
    case "import":
      return Array.isArray(value.ids) && value.ids.length <= MAX_IMPORT_IDS && value.ids.every(isValidPluginId)
        ? { kind: "import", ids: [...value.ids] }
        : null;
    case "move":
      return isValidPluginId(value.id) && (value.before === null || isValidPluginId(value.before))
        ? { kind: "move", id: value.id, before: value.before as string | null }
        : null;
    case "category":
      return typeof value.value === "string" && value.value.length >= 1 && value.value.length <= 64 ? { kind: "category", value: value.value } : null;
    default:
      return null;
  }
}

/** The command in its clean form, or a FavoritesError with the text that says what is wrong. */
export function validateFavoriteCommand(input: unknown): FavoriteCommand {
  if (!isObject(input)) throw new FavoritesError(MALFORMED);
  if (!isValidPluginId(input.clientId) || !isSequence(input.sequence)) throw new FavoritesError(BAD_SEQUENCE);
  if (!isObject(input.operation)) throw new FavoritesError(MISSING);
  const operation = validOperation(input.operation);
  if (!operation) throw new FavoritesError(UNSUPPORTED);
  return { clientId: input.clientId, sequence: input.sequence, operation };
}

/** The favourites in their order: `order`'s favourites, then every other favourite in key order. */
export function favoriteOrder(state: FavoritesState): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const take = (id: string) => {
    if (seen.has(id) || own(state.entries, id) !== true || !isValidPluginId(id)) return;
    seen.add(id);
    out.push(id);
  };
  state.order.forEach(take);
  Object.keys(state.entries).forEach(take);
  return out;
}

function checkLimits(state: FavoritesState): void {
  if (Object.keys(state.entries).length > MAX_ENTRIES || Object.keys(state.clients).length > MAX_CLIENTS) throw new FavoritesError(FAVORITES_FULL);
}

/** The state with the command applied; the same state when its sequence was applied already. */
export function applyFavoriteCommand(state: FavoritesState, input: unknown): FavoritesState {
  const { clientId, sequence, operation } = validateFavoriteCommand(input);
  if ((own(state.clients, clientId) ?? 0) >= sequence) return state;
  const next: FavoritesState = {
    entries: { ...state.entries },
    order: [],
    category: state.category,
    clients: { ...state.clients, [clientId]: sequence },
  };
  next.order = favoriteOrder({ ...next, order: state.order });
  switch (operation.kind) {
    case "set":
      next.entries[operation.id] = operation.favorite;
      break;
    case "import":
      for (const id of operation.ids) if (own(next.entries, id) === undefined) next.entries[id] = true;
      break;
    case "category":
      next.category = operation.value;
      break;
    case "move":
      break;
  }
  next.order = favoriteOrder(next);
  if (operation.kind === "move" && own(next.entries, operation.id) === true && operation.id !== operation.before) {
    const order = next.order.filter((id) => id !== operation.id);
    const at = operation.before === null ? -1 : order.indexOf(operation.before);
    order.splice(at < 0 ? order.length : at, 0, operation.id);
    next.order = order;
  }
  checkLimits(next);
  return next;
}

/** A state read from storage or the daemon, or null when it breaks a rule. */
export function validFavoritesState(value: unknown): FavoritesState | null {
  if (!isObject(value) || !isObject(value.entries) || !Array.isArray(value.order) || !isObject(value.clients)) return null;
  if (typeof value.category !== "string" || !value.category || value.category.length > 64) return null;
  const entries = value.entries;
  if (!Object.entries(entries).every(([id, on]) => isValidPluginId(id) && typeof on === "boolean")) return null;
  if (!value.order.every(isValidPluginId)) return null;
  const clients = value.clients;
  if (!Object.entries(clients).every(([id, sequence]) => isValidPluginId(id) && Number.isSafeInteger(sequence) && (sequence as number) >= 0)) return null;
  const state: FavoritesState = {
    entries: entries as Record<string, boolean>,
    order: value.order as string[],
    category: value.category,
    clients: clients as Record<string, number>,
  };
  try {
    checkLimits(state);
  } catch {
    return null;
  }
  return state;
}

/** Replays commands over a state in sequence order; one that no longer applies is skipped. */
export function replayCommands(state: FavoritesState, commands: FavoriteCommand[]): FavoritesState {
  let out = state;
  for (const command of [...commands].sort((a, b) => a.sequence - b.sequence)) {
    try {
      out = applyFavoriteCommand(out, command);
    } catch {
      // kept pending: the daemon gives its own answer for it
    }
  }
  return out;
}
