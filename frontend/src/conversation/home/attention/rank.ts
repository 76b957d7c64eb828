// Ranking: members about one session merge into one item, acknowledged and consumed items drop
// out, and at most three remain, keeping the order the user has already seen.
import type { LedgerView } from "./collect";
import { contextConsumptionKey, itemConsumptionKey, stableHash } from "./stableHash";
import type { AttentionItem, AttentionKind, AttentionMember } from "./types";

const KIND_ORDER: AttentionKind[] = ["session", "suggestion", "timer", "update", "downloads"];
const MAX_LISTED = 3;

const membersOf = (item: AttentionItem): AttentionMember[] => item.members ?? [{ id: item.id, revision: item.revision, kind: item.kind }];

/** Every key whose consumption retires the item: its own, its members', its session context's. */
export function consumptionKeys(item: AttentionItem): string[] {
  const keys = new Set<string>([itemConsumptionKey(item.id, item.revision)]);
  for (const member of membersOf(item)) keys.add(itemConsumptionKey(member.id, member.revision));
  const speaksOfSession = membersOf(item).some((m) => m.kind === "session" || m.kind === "suggestion");
  if (item.context && speaksOfSession) keys.add(contextConsumptionKey(item.context.sessionId, item.context.fingerprint));
  return [...keys];
}

export const isConsumed = (item: AttentionItem, consumed: Readonly<Record<string, number>>) =>
  consumptionKeys(item).some((key) => key in consumed);

function preference(a: AttentionItem, b: AttentionItem): number {
  const rank = (item: AttentionItem) => (item.kind === "suggestion" ? 0 : item.concrete ? 1 : 2);
  return rank(a) - rank(b) || a.priority - b.priority || KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind);
}

function groupKey(item: AttentionItem, sessionItems: ReadonlySet<string>): string {
  if (item.kind === "suggestion" && item.target.sessionId) return `session:${item.target.sessionId}`;
  if (item.kind === "timer" && item.target.sessionId && sessionItems.has(`session:${item.target.sessionId}`)) {
    return `session:${item.target.sessionId}`;
  }
  return item.id;
}

function merge(id: string, group: AttentionItem[]): AttentionItem {
  if (group.length === 1) return group[0]!;
  const sorted = [...group].sort(preference);
  const preferred = sorted[0]!;
  const target = sorted.slice(1).reduceRight((acc, other) => ({ ...other.target, ...acc }), { ...preferred.target });
  target.prompt = preferred.target.prompt || sorted.find((m) => m.target.prompt)?.target.prompt || "";
  const members = group.flatMap(membersOf);
  const context = group.find((m) => m.context)?.context;
  return {
    ...preferred,
    id,
    revision: stableHash(members.map((m) => [m.id, m.revision]).sort((a, b) => (a[0]! < b[0]! ? -1 : a[0]! > b[0]! ? 1 : 0))),
    target,
    priority: Math.min(...group.map((m) => m.priority)),
    evidence: [...new Set(group.flatMap((m) => m.evidence))],
    updatedAt: Math.max(...group.map((m) => m.updatedAt)),
    opened: group.some((m) => m.opened),
    members,
    ...(context ? { context } : {}),
  };
}

export interface RankInput {
  items: readonly AttentionItem[];
  ledger: LedgerView;
  /** The ids in the order they were listed before. */
  previousOrder: readonly string[];
  /** The item the headline showed during this visit, which stays first. */
  shownId: string | null;
}

export function rankAttention({ items, ledger, previousOrder, shownId }: RankInput): AttentionItem[] {
  const standing = items.filter((item) => ledger.acknowledged[`part:${item.id}`] !== item.revision);
  const sessionItems = new Set(standing.filter((item) => item.kind === "session").map((item) => item.id));
  const groups = new Map<string, AttentionItem[]>();
  for (const item of standing) {
    const key = groupKey(item, sessionItems);
    groups.set(key, [...(groups.get(key) ?? []), item]);
  }
  const merged = [...groups].map(([id, group]) => merge(id, group));
  const candidates = merged
    .filter((item) => item.id === shownId || ((item.kind === "suggestion" ? item.evidence.length > 0 : item.concrete)))
    .filter((item) => item.id === shownId || ledger.acknowledged[item.id] !== item.revision)
    .filter((item) => item.id === shownId || !isConsumed(item, ledger.consumed))
    .sort((a, b) => a.priority - b.priority || b.updatedAt - a.updatedAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const byId = new Map(candidates.map((item) => [item.id, item]));
  const ordered: AttentionItem[] = [];
  const take = (id: string) => {
    const item = byId.get(id);
    if (item && !ordered.includes(item)) ordered.push(item);
  };
  if (shownId) take(shownId);
  for (const id of previousOrder) take(id);
  for (const item of candidates) take(item.id);
  return ordered.slice(0, MAX_LISTED);
}
