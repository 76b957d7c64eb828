// Subagent cards, the read-only subagent and archive views and their stores. Loading this module
// puts the card into the transcript's subagent-card seam.
import { subagentCardSeam } from "../seams";
import { SubagentCardForSeam } from "./SubagentCard";

export { SubagentCard, subagentPath, StatusMark } from "./SubagentCard";
export { ArchivePage, ArchiveView, SubagentPage, SubagentView, LIVE_HOLD_INTERVAL_MS } from "./SubagentView";
export { ARCHIVE_READ_ONLY, createArchiveStore, createSubagentStore, SUBAGENT_READ_ONLY } from "./readOnlyStores";
export * from "./subagentModel";
export { subagentTapAction, type SubagentTapAction } from "./subagentTap";

subagentCardSeam.fill(SubagentCardForSeam);
