// The home page's prompt box: a draft per workspace, the workspace's input history, attachments,
// slash actions (only "extensions" works here), the home pickers, and a finished prompt handed to
// the home page. The page's handle resets, fills or appends to the text.
import { createMemo, createSignal, Show, untrack, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import type { PromptAttachment } from "../../attachments/types";
import { findModel, homeSelection } from "../../homeModel";
// The pickers' own files: their index also fills the model-picker seam, which is the app's to load.
import { HomeThinkingPicker } from "../../pickers/HomeThinkingPicker";
import { MemoryBindingPicker } from "../../pickers/MemoryBindingPicker";
import { ModelPicker } from "../../pickers/ModelPicker";
import { WorkspaceChip } from "../../pickers/WorkspaceChip";
import { workspaceStoreSeam } from "../../seams";
import { MicButton, MicLevelBars } from "../../voice";
import { cachedEngineCommands, runHomeSlashAction, useSlashEntries, wholeTextAction, type SlashActionId, type SlashEntry } from "../slash";
import { createComposerCore } from "./composerCore";
import { runPlusEntry } from "./plusActions";
import { useComposerNavigate } from "./composerNavigation";
import { createComposerVoice } from "./composerVoice";
import { ComposerFrame } from "./ComposerFrame";
import { HOME_PLUS_KINDS, type PlusMenuKind } from "./ComposerPlusMenu";
import { homeDraftKey } from "./drafts";
import { inputHistoryKey } from "./inputHistory";
import { SendButton } from "./SendButton";
import { homeSlashRows } from "./slashRows";
import { composerWorkspaceLabel } from "./workspaceLabel";

export interface HomePrompt {
  text: string;
  attachments: PromptAttachment[];
}

export interface HomeComposerHandle {
  /** Clears text and attachments and closes the friend picker. */
  reset(): void;
  /** Replaces the text, caret at its end. */
  fill(text: string): void;
  /** Joins text to the field (false while sending or for a blank text) and focuses it. */
  append(text: string): boolean;
}

export interface HomeComposerProps {
  sending: boolean;
  sendDisabled: boolean;
  /** Receives the trimmed prompt. Answering false says the page did not take it: the composer then
   * keeps the text, the attachments and the draft. */
  onSend(prompt: HomePrompt): boolean | void;
  /** Content to start with instead of the stored draft (a failed submission's prompt). */
  initial?: HomePrompt;
  ref?: HomeComposerHandle | ((handle: HomeComposerHandle) => void);
}

/** The field's text after `append`: the text alone in an empty field, else after a blank line
 * (one newline when the field already ends with one). */
export function appendedText(current: string, text: string): string {
  if (current === "") return text;
  return current.endsWith("\n") ? `${current}\n${text}` : `${current}\n\n${text}`;
}

export function HomeComposer(props: HomeComposerProps): JSX.Element {
  const navigate = useComposerNavigate();
  const workspace = () => workspaceStoreSeam.get().current();
  const label = createMemo(() => composerWorkspaceLabel(workspace()));
  const core = createComposerCore({
    draftKey: () => homeDraftKey(label()),
    historyKey: () => inputHistoryKey(label()),
    initial: props.initial ? { text: props.initial.text, attachments: [...props.initial.attachments] } : null,
    sending: () => props.sending,
  });
  const voice = createComposerVoice(core.insertAtCaret);
  let closeFriendPicker: () => void = () => {};
  const [memoryOpen, setMemoryOpen] = createSignal(false);
  const [memoryBank, setMemoryBank] = createSignal<string | null>(null);

  // --- slash -------------------------------------------------------------------------------
  const commands = createMemo(() => cachedEngineCommands(workspace()));
  const entries = useSlashEntries("home", commands, core.text, core.caret);
  const rows = createMemo(() => (core.slashQuery() === null ? [] : homeSlashRows(entries() ?? [])));
  const runAction = (id: SlashActionId) => runHomeSlashAction(id, { navigate: (path) => navigate(path) });

  function chooseSlash(entry: SlashEntry): void {
    const action = core.applySlashChoice(entry, "home");
    if (action) runAction(action);
  }


  // --- sending -----------------------------------------------------------------------------
  const canSend = () =>
    !props.sending && !props.sendDisabled && core.uploads() === 0 && (core.text().trim() !== "" || core.attachments().length > 0);

  function send(): void {
    if (core.uploads() > 0) return;
    const action = wholeTextAction(core.text());
    if (action) {
      core.setText("");
      core.closeSlash();
      runAction(action.id);
      return;
    }
    if (!canSend()) return;
    const text = core.text().trim();
    const attachments = [...core.attachments()];
    if (props.onSend({ text, attachments }) === false) return;
    core.recordHistory(text);
    core.endBrowsing();
    core.removeDraft();
    core.setText("");
    core.setAttachments([]);
  }

  // --- handle ------------------------------------------------------------------------------
  const handle: HomeComposerHandle = {
    reset() {
      core.setText("");
      core.setAttachments([]);
      closeFriendPicker();
    },
    fill(text) {
      core.setText(text);
      queueMicrotask(() => core.field()?.setSelectionRange(text.length, text.length));
    },
    append(text) {
      if (untrack(() => props.sending) || text.trim() === "") return false;
      const next = appendedText(core.text(), text);
      core.setText(next);
      queueMicrotask(() => core.focusEnd());
      return true;
    },
  };
  if (typeof props.ref === "function") props.ref(handle);

  // --- "+" menu ----------------------------------------------------------------------------
  function onPlus(kind: Exclude<PlusMenuKind, "autocomplete">): void {
    if (kind === "memory") setMemoryOpen(true);
    else if (kind !== "attach") runPlusEntry(kind, core, navigate);
  }


  const selectedModel = () => findModel(homeSelection.models(), homeSelection.selection());
  const visionUnsupported = () => selectedModel()?.capabilities?.vision === false;

  return (
    <div class="relative" data-testid="home-composer-root">
      <ComposerFrame
        core={core}
        testId="home-composer"
        slashRows={rows()}
        onChooseSlash={chooseSlash}
        onSend={send}
        sending={props.sending}
        visionUnsupported={visionUnsupported()}
        sendControl={<SendButton enabled={canSend()} busy={props.sending} tip={translate(props.sending ? "home.sending" : "home.send")} onSend={send} />}
        mic={<MicButton voice={voice} class="tovu-touch" showLevel={false} />}
        optional={
          <>
            <Show when={voice.state() === "recording"}>
              <MicLevelBars level={voice.level()} />
            </Show>
            <ModelPicker
              models={homeSelection.models()}
              providers={homeSelection.providers()}
              value={homeSelection.selection()}
              onChange={(choice) => homeSelection.selectHomeModel(choice.providerId, choice.modelId)}
              triggerVariant="toolbar"
              triggerTip={translate("home.model")}
              truncateTrigger
            />
            <HomeThinkingPicker />
          </>
        }
        chip={(fit, onFitWidths) => <WorkspaceChip fit={fit} onFitWidths={onFitWidths} />}
        plusKinds={HOME_PLUS_KINDS}
        memoryBank={memoryBank()}
        onPlus={onPlus}
        contextTurns={() => []}
        friendPickerClose={(close) => (closeFriendPicker = close)}
      />
      <MemoryBindingPicker hideTrigger open={memoryOpen()} onOpenChange={setMemoryOpen} onBoundName={setMemoryBank} panelClass="bottom-full" />
    </div>
  );
}
