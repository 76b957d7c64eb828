// Events that become timeline markers or turn banners: compaction, automatic retry, slash-command
// lists and command output, meta changes and notices.
import { finite, isRecord, list, nonEmptyText, payloadOf, text, type EngineEvent } from "../engineEvent";
import { isHistoryMarkerId, type RetryBanner, type TimelineMarker } from "../records";
import { appendMarker, generatedId, markerTs, newMarker, setScalar, type ReduceContext } from "./context";

const SAME_ARCHIVE_WINDOW_MS = 2000;
const META_KINDS = new Set(["model", "thinking_level", "service_tier", "mode"]);

function sameArchive(marker: TimelineMarker, historyId: unknown, ts: number): boolean {
  if (marker.kind !== "compaction" || !isHistoryMarkerId(marker.id)) return false;
  if (historyId !== undefined && marker.historyId !== undefined) return marker.historyId === historyId;
  return Math.abs(marker.ts - ts) <= SAME_ARCHIVE_WINDOW_MS;
}

export function applyCompactionEnd(ctx: ReduceContext, event: EngineEvent): void {
  setScalar(ctx, "compacting", false);
  const data = payloadOf(event);
  const extra = isRecord(data.tovu) ? data.tovu : {};
  if (extra.ok === false) return;
  const fields: Record<string, unknown> = { reason: nonEmptyText(data.reason) ?? "manual" };
  if (extra.compactionId !== undefined && extra.compactionId !== null) fields.historyId = extra.compactionId;
  for (const key of ["shortSummary", "summary"] as const) if (extra[key] !== undefined && extra[key] !== null) fields[key] = extra[key];
  for (const key of ["tokensBefore", "tokensAfter"] as const) {
    const value = finite(extra[key]);
    if (value !== undefined) fields[key] = value;
  }
  const ts = markerTs(ctx, data.ts, event.ts);
  for (const marker of ctx.state.markers.values()) {
    if (!sameArchive(marker, fields.historyId, ts)) continue;
    const gained = Object.fromEntries(Object.entries(fields).filter(([key]) => marker[key] === undefined));
    if (Object.keys(gained).length > 0) appendMarker(ctx, { ...marker, ...gained });
    return;
  }
  appendMarker(ctx, newMarker("compaction", generatedId(ctx, "mc_"), ts, fields));
}

export function applyRetryStart(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const banner: RetryBanner = {
    attempt: finite(data.attempt) ?? 0,
    delayMs: finite(data.delayMs) ?? 0,
    error: data.error ?? "",
  };
  if (data.fromModel !== undefined) banner.fromModel = data.fromModel;
  if (data.toModel !== undefined) banner.toModel = data.toModel;
  setScalar(ctx, "retryBanner", banner);
}

export function applyCommandsUpdated(ctx: ReduceContext, event: EngineEvent): void {
  const commands = list(payloadOf(event).commands);
  setScalar(ctx, "commands", commands);
  const workspace = nonEmptyText(event.workspace) ?? nonEmptyText(ctx.state.meta?.workspace) ?? "default";
  ctx.changes.followUps.push({ kind: "persistCommands", key: `zuvi:agent-commands:${workspace}`, commands });
}

export function applyCommandOutput(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const id = generatedId(ctx, "mcd_");
  appendMarker(ctx, newMarker("command", id, markerTs(ctx, data.ts, event.ts), {
    command: text(data.command) ?? "",
    output: text(data.output) ?? "",
  }));
}

export function applyMetaChange(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const value = nonEmptyText(data.value);
  const kind = text(data.kind);
  if (!value || !kind || !META_KINDS.has(kind)) return;
  const fromUi = data.source === "session-ui";
  if (kind === "model" || kind === "thinking_level") {
    const accepted = fromUi && nonEmptyText(data.id) && typeof data.ts === "number" && data.ts > 0 &&
      kind === "model" && nonEmptyText(data.thinkingLevel);
    if (!accepted) return;
  }
  const ownId = nonEmptyText(data.id);
  const id = ownId ? `mmt_${ownId}` : generatedId(ctx, "mmt_");
  if (fromUi && ctx.state.markers.has(id)) return;
  const fields: Record<string, unknown> = { metaKind: kind, value };
  if (fromUi) {
    fields.source = "session-ui";
    fields.thinkingLevel = data.thinkingLevel;
  }
  appendMarker(ctx, newMarker("meta", id, markerTs(ctx, data.ts, event.ts), fields));
}

export function applyNotice(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const content = nonEmptyText(data.content);
  if (!content) return;
  const customType = nonEmptyText(data.customType) ?? "custom";
  if (customType.startsWith("irc")) return;
  const ownId = nonEmptyText(data.id);
  const id = ownId ? `mnt_${ownId}` : generatedId(ctx, "mnt_");
  const fields: Record<string, unknown> = { customType, content };
  if (data.attribution !== undefined) fields.attribution = data.attribution;
  if (data.details !== undefined) fields.details = data.details;
  appendMarker(ctx, newMarker("notice", id, markerTs(ctx, data.ts, event.ts), fields));
}
