// Subagent cards, the read-only subagent and archive views and their stores.
export { SubagentCard, SubagentCardForSeam, subagentPath, StatusMark } from "./SubagentCard";
export { ArchivePage, ArchiveView, SubagentPage, SubagentView, LIVE_HOLD_INTERVAL_MS } from "./SubagentView";
export { ARCHIVE_READ_ONLY, createArchiveStore, createSubagentStore, SUBAGENT_READ_ONLY } from "./readOnlyStores";
export * from "./subagentModel";
export { subagentTapAction, type SubagentTapAction } from "./subagentTap";
