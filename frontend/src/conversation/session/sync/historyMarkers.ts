// Timeline markers rebuilt from a history page's lists (compactions, meta changes, notices,
// rules, branch summaries, fallbacks). A marker already shown, by id or as the same thing within
// two seconds of it, is not added twice.
import { finite, isRecord, list, nonEmptyText, type Payload } from "../engineEvent";
import { isHistoryMarkerId, type TimelineMarker } from "../records";
import type { SessionState } from "../state";

const SAME_THING_WINDOW_MS = 2000;
const META_KINDS = new Set(["model", "thinking_level", "service_tier", "mode"]);

const near = (a: number, b: number) => Math.abs(a - b) <= SAME_THING_WINDOW_MS;

function entries(page: Payload, key: string): Payload[] {
  return list(page[key]).filter(isRecord).filter((entry) => nonEmptyText(entry.id) !== undefined && finite(entry.ts) !== undefined);
}

function copy(entry: Payload, keys: string[]): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  for (const key of keys) if (entry[key] !== undefined && entry[key] !== null) fields[key] = entry[key];
  return fields;
}

/** A meta entry that would show as a marker when it came live. */
function validMeta(entry: Payload): boolean {
  const kind = nonEmptyText(entry.kind);
  if (!nonEmptyText(entry.value) || !kind || !META_KINDS.has(kind)) return false;
  if (kind !== "model" && kind !== "thinking_level") return true;
  return entry.source === "session-ui" && kind === "model" && nonEmptyText(entry.thinkingLevel) !== undefined;
}

/**
 * Adds the page's markers that the store does not show yet to `markers` (a working copy), and
 * returns the ids added or changed.
 */
export function addHistoryMarkers(markers: Map<string, TimelineMarker>, page: Payload): string[] {
  const touched: string[] = [];
  const put = (marker: TimelineMarker) => {
    markers.set(marker.id, marker);
    touched.push(marker.id);
  };
  const values = () => [...markers.values()];

  for (const entry of entries(page, "compactions")) {
    const ts = entry.ts as number;
    const fields: Record<string, unknown> = { reason: entry.reason, historyId: entry.id, entryTs: ts, ...copy(entry, ["shortSummary", "summary", "tokensBefore"]) };
    const id = `mch_${entry.id as string}`;
    const same = markers.get(id) ?? values().find((marker) =>
      marker.kind === "compaction" &&
      (marker.historyId === entry.id || ((marker.historyId === undefined || marker.historyId === null) && near(marker.ts, ts))));
    if (same) {
      const gained = Object.fromEntries(Object.entries(fields).filter(([key]) => same[key] === undefined));
      if (Object.keys(gained).length > 0) put({ ...same, ...gained });
      continue;
    }
    put({ ...fields, id, kind: "compaction", ts });
  }

  for (const entry of entries(page, "meta")) {
    if (!validMeta(entry)) continue;
    const ts = entry.ts as number;
    const fromUi = entry.source === "session-ui";
    const id = `${fromUi ? "mmt_" : "mme_"}${entry.id as string}`;
    if (markers.has(id)) continue;
    if (!fromUi && values().some((marker) =>
      marker.kind === "meta" && marker.source !== "session-ui" && marker.metaKind === entry.kind && marker.value === entry.value && near(marker.ts, ts))) continue;
    const fields: Record<string, unknown> = { metaKind: entry.kind, value: entry.value };
    if (fromUi) Object.assign(fields, { source: "session-ui", thinkingLevel: entry.thinkingLevel });
    put({ ...fields, id, kind: "meta", ts });
  }

  for (const entry of entries(page, "notices")) {
    const customType = nonEmptyText(entry.customType) ?? "custom";
    if (customType.startsWith("irc")) continue;
    const ts = entry.ts as number;
    const id = `mno_${entry.id as string}`;
    if (markers.has(id)) continue;
    if (values().some((marker) => marker.kind === "notice" && marker.customType === customType && marker.content === entry.content && near(marker.ts, ts))) continue;
    put({ customType, content: entry.content, ...copy(entry, ["attribution", "details"]), id, kind: "notice", ts });
  }

  const simple: [string, string, TimelineMarker["kind"], string[]][] = [
    ["ttsr", "mtt_", "ttsr", ["rules"]],
    ["branchSummaries", "mbr_", "branch", ["summary", "fromId", "fromMessageId", "details"]],
    ["fallbacks", "mfb_", "fallback", ["label", "data"]],
  ];
  for (const [key, prefix, kind, keys] of simple) {
    for (const entry of entries(page, key)) {
      const id = `${prefix}${entry.id as string}`;
      if (!markers.has(id)) put({ ...copy(entry, keys), id, kind, ts: entry.ts as number });
    }
  }
  return touched;
}

/** Removes every marker rebuilt from history; returns the removed ids. */
export function dropHistoryMarkers(state: SessionState): string[] {
  const dropped = [...state.markers.keys()].filter(isHistoryMarkerId);
  for (const id of dropped) state.markers.delete(id);
  return dropped;
}
