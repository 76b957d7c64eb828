// The composer's pickers; the model picker fills the conversation's model-picker seam.
import type { JSX } from "solid-js";
import { modelPickerSeam, type ModelPickerProps as SeamModelPickerProps } from "../seams";
import { ModelPicker, type ModelPickerProps } from "./ModelPicker";

export { HomeThinkingPicker } from "./HomeThinkingPicker";
export { bankDisplayName, bindableBanks, MemoryBindingPicker, type BindableBank, type MemoryBindingPickerProps } from "./MemoryBindingPicker";
export { isGroupOpen, ModelPicker, modelBadges, modelRowTip, toggleGroup, type ModelGroupExpansion, type ModelPickerProps } from "./ModelPicker";
export { modelSpeedLabel, ModelSpeedStore, recordModelSpeed, recordSpeedSample } from "./modelSpeedStore";
export { WorkspaceChip, type WorkspaceChipFit, type WorkspaceChipProps } from "./WorkspaceChip";
export { CHIP_LEVELS, recentWorkspaceRows, workspaceChipText, type RecentRow } from "./workspaceChipText";

modelPickerSeam.fill(ModelPicker as unknown as (props: SeamModelPickerProps) => JSX.Element);
