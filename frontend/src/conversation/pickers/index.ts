// The composer's pickers: workspace, model, thinking level and memory bank.
export { HomeThinkingPicker } from "./HomeThinkingPicker";
export { bankDisplayName, bindableBanks, MemoryBindingPicker, type BindableBank, type MemoryBindingPickerProps } from "./MemoryBindingPicker";
export { isGroupOpen, ModelPicker, modelBadges, modelRowTip, toggleGroup, type ModelGroupExpansion, type ModelPickerProps } from "./ModelPicker";
export { modelSpeedLabel, ModelSpeedStore, recordModelSpeed, recordSpeedSample } from "./modelSpeedStore";
export { WorkspaceChip, type WorkspaceChipFit, type WorkspaceChipProps } from "./WorkspaceChip";
export { CHIP_LEVELS, recentWorkspaceRows, workspaceChipText, type RecentRow } from "./workspaceChipText";
