// What the friends workspace reaches in other pages through seams, filled by the composition root:
// the composer's model picker (the conversation page's), used for a device's execution catalog;
// the voice recorder's WAV converter and microphone error handling (the composer's); the
// daemon's external opener; this machine's workspace recents and engine models, offered as
// choices in the group settings; and the shared QR view and the app catalogue's installed check
// (the messages page's invitation card and app cards).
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

export type ExternalOutcome = { ok: true } | { ok: false; error: string; code?: string };

export interface FriendFileServices {
  /** A recording as a 16 kHz mono WAV file's bytes. */
  toWav16k(blob: Blob): Promise<Uint8Array>;
  /** Tells the user why the microphone could not be used. */
  reportMicError(error: unknown, notify: (text: string) => void): void;
  openExternal(action: "default-app" | "reveal", path: string): Promise<ExternalOutcome>;
  /** Opens a local file in the app. */
  openLocalFile(path: string): Promise<ExternalOutcome>;
}

const notFilled = (): ExternalOutcome => ({ ok: false, error: "seam_not_filled:friendFiles" });

export const friendFileSeam = createSeam<FriendFileServices>("friendFiles", "functions", "the composer's voice conversion and the daemon's opener", {
  toWav16k: () => Promise.reject(new Error("seam_not_filled:friendFiles")),
  reportMicError: (_error, notify) => notify("当前环境不支持麦克风录音"),
  openExternal: async () => notFilled(),
  openLocalFile: async () => notFilled(),
});

export interface FriendLocalModels {
  models: FriendModelPickerProps["models"];
  providers: FriendModelPickerProps["providers"];
}

export interface FriendLocalChoices {
  /** The workspaces recently used on this machine, most recent first. */
  workspaceRecents(): readonly string[];
  /** The engine's models and providers (empty lists when the engine cannot say). */
  loadModels(): Promise<FriendLocalModels>;
}

export const friendLocalChoicesSeam = createSeam<FriendLocalChoices>("friendLocalChoices", "functions", "the sessions list's workspace recents and the engine's model list", {
  workspaceRecents: () => [],
  loadModels: async () => ({ models: [], providers: [] }),
});

/** A QR code drawn by the shared QR view; a drawing that fails is reported through `onFailure`. */
export type FriendQrCodeView = (props: { text: string; size: number; margin: number; onFailure?(failed: boolean): void }) => JSX.Element;

export const friendQrCodeSeam = createSeam<FriendQrCodeView>("friendQrCode", "component", "the shared QR view", (props) => (
  <SeamPlaceholder seam="friendQrCode" coming={`Coming here: a QR code of ${props.text}.`} inline />
));

export interface FriendCardApps {
  /** Whether the app is installed here (the catalogue is refreshed first when it can be). */
  isAppInstalled(appId: string): Promise<boolean>;
}

export const friendCardAppsSeam = createSeam<FriendCardApps>("friendCardApps", "functions", "the app catalogue's installed check", {
  isAppInstalled: async () => false,
});
