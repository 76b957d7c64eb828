// The session transcript: rows built from the runtime store, their views and the message list.
export { MessageList, type MessageListProps, FOLLOW_DISTANCE, OLDER_PAGE_DISTANCE, TAIL_SPACER_HEIGHT } from "./MessageList";
export { buildRows, type RowOptions } from "./buildRows";
export * from "./rowTypes";
export { ToolRowView, type ToolRowProps } from "./ToolRowView";
export { MarkerCardView, type MarkerCardProps, type MarkerCardRow } from "./MarkerCardView";
export { ListContext, useTranscriptList, type TranscriptListContext } from "./listContext";
export { ToolIcon, toolIconFor } from "./toolIcons";
export { toolCategory, backgroundJobId, viewedImages, spawnedSubagents } from "./toolFacts";
export { todoDeltaText, todoSnapshotOf, todoSummaryOf } from "./todoRows";
export { formatTurnDuration, formatThinkingDuration, formatTokens, validTurnDuration } from "./durations";
export { busyLabel, nextTickerEnd, tickerText, type BusyFacts } from "./busyLabel";
export { groupCountsText, toolGroupStyle, type ToolGroupStyle } from "./groupSummary";
export { GroupSummaryLine, type GroupSummaryLineProps } from "./GroupRowView";
export { ToolGroupPreview } from "./ToolGroupPreview";
