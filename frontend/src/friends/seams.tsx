// What the friends workspace reaches in other pages through seams: the composer's model picker
// (the conversation page's), used for a device's execution catalog.
import type { JSX } from "solid-js";
import { createSeam, SeamPlaceholder } from "../foundation/seams";

export interface FriendModelRef {
  providerId: string;
  modelId: string;
}

export interface FriendModelPickerProps {
  models: ReadonlyArray<FriendModelRef & { label?: string; capabilities?: { vision?: boolean; reasoningLevels?: readonly string[] }; capabilitySource?: string }>;
  providers: ReadonlyArray<{ id: string; name?: string; connected?: boolean }>;
  value: FriendModelRef | null;
  onChange: (choice: FriendModelRef) => void;
  triggerVariant?: "toolbar" | "filled" | "form";
  placeholder?: string;
  disabled?: boolean;
  truncateTrigger?: boolean;
  defaultChoice?: { label: string; onSelect: () => void };
}

const PICKER_COMING = "the model picker";
export const friendModelPickerSeam = createSeam<(props: FriendModelPickerProps) => JSX.Element>(
  "FriendModelPicker",
  "component",
  PICKER_COMING,
  () => <SeamPlaceholder seam="FriendModelPicker" coming={`Coming here: ${PICKER_COMING}.`} inline />,
);
