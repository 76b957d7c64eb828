// Tool cards of the transcript: the row for each tool part and the pieces it is built from.
export { ToolRow, HistoryToolRow, type ToolRowProps } from "./ToolRow";
export { ToolCard, type ToolCardProps } from "./ToolCard";
export { ToolBody, type ToolBodyProps } from "./ToolBody";
export { BackgroundToolRow, type BackgroundNoticeRef } from "./BackgroundToolRow";
export { TaskToolRow } from "./TaskToolRow";
export { TodoToolRow, type TodoToolRowProps } from "./TodoToolRow";
export { MemoryToolRow, CheckpointChip } from "./MemoryToolRow";
export { OutputBlock } from "./OutputBlock";
export { DiffBlock } from "./DiffBlock";
export { ArgList } from "./ArgList";
export { PathLink, UrlLink } from "./links";
export { ResultImage } from "./ResultImage";
export { ToolIcon, toolIconOf } from "./ToolIcon";
export { chooseToolRow, spawnedSubagents, MEMORY_TOOLS, type ToolRowKind } from "./rowChoice";
export type { ToolRowStore } from "./toolStore";
