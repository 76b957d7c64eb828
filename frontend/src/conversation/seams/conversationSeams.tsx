// Seams to conversation pieces that land after the views calling them: the subagent card, the
// model picker, the in-session composer, speech output, the home state's viewed marks and the
// local dependency store; and
// the link opener, which has landed.
import type { JSX } from "solid-js";
import { linkOpener } from "../links/linkOpener";
import { createSeam, placeholderCall, SeamPlaceholder } from "./seam";

// ---- opening links, files and diffs ----
// Landed in ../links: the seam starts out filled with it, so views call the real opener and
// browser tests can still stub it.

export type { FileChange as FileChangeTarget } from "../links/daemonCalls";
export type { OpenOutcome } from "../links/openers";
export type LinkOpener = typeof linkOpener;

const LINKS_COMING = "opening links, files and diffs";
export const linkOpenerSeam = createSeam<LinkOpener>("linkOpener", "functions", LINKS_COMING, linkOpener);

// ---- components ----

export interface SubagentCardProps {
  subagentId: string;
  /** The session's runtime store (typed by its owner). */
  store: unknown;
  variant: "inline" | "panel";
  onOpenDetails?: () => void;
}

const SUBAGENT_COMING = "the subagent card";
export const subagentCardSeam = createSeam<(props: SubagentCardProps) => JSX.Element>(
  "SubagentCard",
  "component",
  SUBAGENT_COMING,
  () => <SeamPlaceholder seam="SubagentCard" coming={`Coming here: ${SUBAGENT_COMING}.`} />,
);

export interface ModelChoice {
  providerId: string;
  modelId: string;
}

export interface ModelPickerProps {
  models: readonly unknown[];
  providers: readonly unknown[];
  value: ModelChoice | null;
  onChange: (choice: ModelChoice) => void;
  triggerVariant?: "toolbar" | "filled" | "form";
  triggerTip?: string;
  triggerClass?: string;
  panelClass?: string;
  placeholder?: string;
  disabled?: boolean;
  truncateTrigger?: boolean;
  defaultChoice?: { label: string; onSelect: () => void };
}

const PICKER_COMING = "the model picker";
export const modelPickerSeam = createSeam<(props: ModelPickerProps) => JSX.Element>(
  "ModelPicker",
  "component",
  PICKER_COMING,
  () => <SeamPlaceholder seam="ModelPicker" coming={`Coming here: ${PICKER_COMING}.`} inline />,
);

const COMPOSER_COMING = "the composer of this session";
export interface SessionComposerProps {
  /** The session's runtime store (typed by its owner). */
  store: unknown;
  /** Receives the composer's focus function (focuses the field and scrolls it into view). */
  registerFocus?: (focus: () => void) => void;
}

export const sessionComposerSeam = createSeam<(props: SessionComposerProps) => JSX.Element>(
  "SessionComposer",
  "component",
  COMPOSER_COMING,
  () => <SeamPlaceholder seam="SessionComposer" coming={`Coming here: ${COMPOSER_COMING}.`} />,
);

// ---- speech output ----

export interface SpeechConversationMessage {
  role: string;
  text: string;
}

export interface SpeechOutput {
  /** Starts speaking a reply, or stops it when it is the one speaking. */
  toggleSpeech(id: string, text: string, conversation: readonly SpeechConversationMessage[]): Promise<void>;
  stopSpeech(): void;
  /** The id being spoken, or null. */
  speakingId(): string | null;
}

const SPEECH_COMING = "speech output";
export const speechSeam = createSeam<SpeechOutput>("speech", "functions", SPEECH_COMING, {
  toggleSpeech: () => placeholderCall("speech", SPEECH_COMING),
  stopSpeech: () => {},
  speakingId: () => null,
});

// ---- the home state's read marks ----

/** Records that a session was viewed at a time (its `updatedAt`). Until the home state lands,
 * nothing is recorded. */
export const viewedSeam = createSeam<(sessionId: string, time?: number) => void>(
  "viewed",
  "function",
  "the home page's read marks",
  () => {},
);

// ---- local dependencies ----

export interface MemoryReadinessView {
  state: "ready" | "downloading" | "pending" | "failed";
  /** 0…100, or −1 when unknown. */
  percent: number;
}

export interface DependencyStoreView {
  /** Loads the engine's dependency report and keeps it current (later calls do nothing). */
  startDependencyStore(): void;
  /** The readiness of the memory feature, or null before the report names its components. */
  memoryReadiness(): MemoryReadinessView | null;
}

const DEPENDENCIES_COMING = "the local dependency store";
// Named apart from the settings page's own seam to the same store ("dependencyStore"): seam names
// are unique per window, and both load once the workspace shows conversation pages.
export const dependencyStoreSeam = createSeam<DependencyStoreView>("dependencyStoreView", "functions", DEPENDENCIES_COMING, {
  // Until the store lands nothing is known about the memory components, so nothing shows as preparing.
  startDependencyStore: () => {},
  memoryReadiness: () => null,
});
