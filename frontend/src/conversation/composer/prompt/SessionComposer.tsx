// The composer at the foot of a session page: sends into the session (queued by the store while
// the agent works), runs the session's slash actions, stops the running turn, and hands the
// conversation's last turns to polish, ghost completion and the next-action suggestion.
import LoaderCircle from "lucide-solid/icons/loader-circle";
import Square from "lucide-solid/icons/square";
import { createEffect, createMemo, createSignal, Match, on, onCleanup, onMount, Show, Switch, untrack, type JSX } from "solid-js";
import { AgentApiError } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import type { PromptAttachment } from "../../attachments/types";
import { WorkspaceChip } from "../../pickers/WorkspaceChip";
import { clearNextActionSuggestion, ModelChip, nextActionSuggestion, noteSessionIdle, StatusDock, ThinkingChip, UsageMeter } from "../../dock";
import { workspaceStoreSeam } from "../../seams";
import type { SessionRuntimeStore } from "../../session";
import { composerSend } from "../../session/send/composerSend";
import { retryBookOf } from "../../session/retry/retryBook";
import { peekRotation } from "../../session/retry/rotationState";
import { MicButton, MicLevelBars } from "../../voice";
import { autocompleteConfig, type GhostClock } from "../ghost";
import { engineCommandsOf, runSlashAction, useSlashEntries, wholeTextAction, type SlashActionId, type SlashEntry } from "../slash";
import { createComposerCore } from "./composerCore";
import { runPlusEntry } from "./plusActions";
import { useComposerNavigate } from "./composerNavigation";
import { createComposerVoice } from "./composerVoice";
import { ComposerFrame } from "./ComposerFrame";
import { SESSION_PLUS_KINDS, type PlusMenuKind } from "./ComposerPlusMenu";
import { lastTextTurns, type ContextMessage } from "./conversationContext";
import { sessionDraftKey } from "./drafts";
import { inputHistoryKey } from "./inputHistory";
import { SendButton } from "./SendButton";
import { stopFace, stopSession, type StopDeps, type StopInputs } from "./sessionStop";
import { createSettleWindow } from "./settleWindow";
import { sessionSlashRows } from "./slashRows";
import { composerWorkspaceLabel } from "./workspaceLabel";

/** What the composer reads and calls of the session's runtime store. */
export interface SessionComposerStore {
  readonly sessionId: string;
  busy(): boolean;
  compacting(): boolean;
  hasInFlightUser(): boolean;
  stopControlVisible(): boolean;
  abortUnconfirmed(): boolean;
  stopRequests(): number;
  retryBanner(): unknown;
  subagentList(): readonly { status: string; subagentId: string }[];
  commands(): unknown[];
  timeline(): readonly { type: string; id?: string }[];
  getMessage(id: string): ContextMessage | undefined;
  meta(): Record<string, unknown> | null;
  draft(): string;
  sendPrompt(text: string, attachments: unknown[]): Promise<unknown>;
  abort(): Promise<string>;
  setDraft(text: string): void;
  loopCommand(argument: string): void;
  compact(instructions?: string): Promise<void>;
}

export interface SessionComposerProps {
  store: SessionComposerStore;
  /** Receives the focus function (focus the field, scroll it into view). */
  registerFocus?: (focus: () => void) => void;
  /** Timers of the settle windows; tests hand in a manual clock. */
  clock?: GhostClock;
  /** The subagent abort and the toasts of the stop control; tests hand in their own. */
  stopDeps?: StopDeps;
}

const HINT_GAP = 8;

function sendFailure(error: unknown): string {
  if (error instanceof AgentApiError) return `${translate("session.sendFailed")}：${error.message}`;
  return error instanceof Error ? error.message : String(error);
}

export function SessionComposer(props: SessionComposerProps): JSX.Element {
  const store = props.store;
  const sessionId = store.sessionId;
  const navigate = useComposerNavigate();
  // The dock and chips read the whole runtime store; the page hands the composer that store.
  const runtimeStore = store as unknown as SessionRuntimeStore;

  const sessionWorkspace = () => {
    const workspace = store.meta()?.workspace;
    return typeof workspace === "string" && workspace.trim() ? workspace : null;
  };
  const label = createMemo(() => composerWorkspaceLabel(sessionWorkspace() ?? workspaceStoreSeam.get().current()));
  const suggestion = () => nextActionSuggestion(sessionId) ?? "";

  const core = createComposerCore({
    draftKey: () => sessionDraftKey(sessionId),
    historyKey: () => inputHistoryKey(label()),
    initialText: untrack(() => store.draft()) || null,
    sending: () => false,
    onText: (text) => {
      store.setDraft(text);
      if (untrack(suggestion)) clearNextActionSuggestion(sessionId);
    },
  });
  store.setDraft(untrack(core.text));
  const voice = createComposerVoice(core.insertAtCaret);
  let closeFriendPicker: () => void = () => {};

  // --- stop control ------------------------------------------------------------------------
  const [sending, setSending] = createSignal(false);
  const sendingSettled = createSettleWindow(sending, props.clock);
  const inFlightSettled = createSettleWindow(() => store.hasInFlightUser(), props.clock);
  const retryPending = () => {
    store.retryBanner();
    store.busy();
    const book = retryBookOf(sessionId);
    return !book.interrupted && (book.hasScheduledRetry || peekRotation(sessionId)?.inFlight === true);
  };
  const stopInputs = createMemo<StopInputs>(() => ({
    busy: store.busy(),
    sending: sendingSettled(),
    inFlightUser: inFlightSettled(),
    compacting: store.compacting(),
    stopRequested: store.stopControlVisible(),
    retryPending: retryPending(),
    runningSubagents: store.subagentList().filter((subagent) => subagent.status === "running").map((subagent) => subagent.subagentId),
  }));
  const face = createMemo(() => stopFace({ ...stopInputs(), abortUnconfirmed: store.abortUnconfirmed(), stopRequests: store.stopRequests() }));
  const stop = () => void stopSession(store, untrack(stopInputs), props.stopDeps);

  // --- slash -------------------------------------------------------------------------------
  const [expanded, setExpanded] = createSignal(false);
  const commands = createMemo(() => engineCommandsOf(store.commands()));
  const entries = useSlashEntries("session", commands, core.text, core.caret);
  createEffect(on(core.slashQuery, (query) => query === null && setExpanded(false)));
  const rows = createMemo(() => {
    const query = core.slashQuery();
    return query === null ? [] : sessionSlashRows(entries() ?? [], query, expanded());
  });
  const navigation = { navigate: (path: string) => navigate(path) };
  const runAction = (id: SlashActionId, args: string) => void runSlashAction(id, args, store, navigation);

  function chooseSlash(entry: SlashEntry): void {
    if (entry.kind === "more") return void setExpanded(true);
    const action = core.applySlashChoice(entry, "session");
    if (!action) return;
    setExpanded(false);
    runAction(action, "");
  }


  // --- sending -----------------------------------------------------------------------------
  const hasContent = () => core.text().trim() !== "" || core.attachments().length > 0;

  async function send(): Promise<void> {
    if (core.uploads() > 0) return;
    const action = wholeTextAction(core.text());
    if (action) {
      core.setText("");
      core.closeSlash();
      setExpanded(false);
      runAction(action.id, action.args);
      return;
    }
    if (sending() || !hasContent()) return;
    setSending(true);
    try {
      await composerSend({
        getText: core.text,
        setText: core.setText,
        getAttachments: core.attachments,
        setAttachments: (attachments) => core.setAttachments(attachments as PromptAttachment[]),
        send: (text, attachments) => store.sendPrompt(text, attachments),
        onSent: (text) => {
          core.recordHistory(text);
          core.endBrowsing();
        },
        onError: (error) => showToast(sendFailure(error), "error"),
      });
    } finally {
      closeFriendPicker();
      core.closeSlash();
      setSending(false);
    }
  }

  // --- context -----------------------------------------------------------------------------
  const polishContext = () => lastTextTurns(store, 2);
  const recentTurns = () => lastTextTurns(store, autocompleteConfig().contextTurns * 2).join("\n");
  const ghostContext = createMemo(() => (autocompleteConfig().includeLastReply ? recentTurns() : ""));
  createEffect(on(() => store.busy(), (busy) => noteSessionIdle({ sessionId, busy, contextText: untrack(recentTurns) })));

  // --- layout ------------------------------------------------------------------------------
  let root!: HTMLDivElement;
  let statusRow!: HTMLDivElement;
  let hint: HTMLDivElement | undefined;
  const [rowWidth, setRowWidth] = createSignal(0);
  const [statusWidth, setStatusWidth] = createSignal(0);
  const [hintWidth, setHintWidth] = createSignal(0);
  const [ghostShown, setGhostShown] = createSignal(false);
  const hintFits = () => hintWidth() + HINT_GAP <= rowWidth() - statusWidth();
  onMount(() => {
    const measure = () => {
      setRowWidth(statusRow.getBoundingClientRect().width);
      const dock = statusRow.firstElementChild;
      setStatusWidth(dock && dock !== hint ? dock.getBoundingClientRect().width : 0);
      if (hint) setHintWidth(hint.scrollWidth);
    };
    measure();
    if (typeof ResizeObserver !== "undefined") {
      const observer = new ResizeObserver(measure);
      observer.observe(statusRow);
      if (statusRow.firstElementChild) observer.observe(statusRow.firstElementChild);
      if (hint) observer.observe(hint);
      onCleanup(() => observer.disconnect());
    }
    props.registerFocus?.(() => {
      core.field()?.focus();
      root.scrollIntoView({ block: "nearest" });
    });
  });

  function onPlus(kind: Exclude<PlusMenuKind, "autocomplete">): void {
    if (kind !== "attach" && kind !== "memory") runPlusEntry(kind, core, navigate);
  }


  const stopControl = (
    <Switch fallback={<SendButton enabled={hasContent() && core.uploads() === 0 && !sending()} tip={translate("home.send")} onSend={() => void send()} />}>
      <Match when={face() === "confirming"}>
        <button type="button" disabled class="tovu-touch inline-flex h-8 w-8 items-center justify-center rounded-full bg-panel-2 text-muted" title="正在确认停止状态…" aria-label="正在确认停止状态…" data-testid="composer-stop-confirming">
          <LoaderCircle size={16} class="animate-spin" />
        </button>
      </Match>
      <Match when={face() === "stop" || face() === "stop-disabled"}>
        <button
          type="button"
          class="tovu-touch inline-flex h-8 w-8 items-center justify-center rounded-full bg-fg text-canvas disabled:opacity-40"
          title={translate("session.stopTip")}
          aria-label={translate("session.stopTip")}
          data-testid="composer-stop"
          disabled={face() === "stop-disabled"}
          onClick={stop}
        >
          <Square size={12} class="fill-current" />
        </button>
      </Match>
    </Switch>
  );

  return (
    <div ref={root} class="relative flex flex-col gap-1 px-4 pb-3" data-testid="session-composer-root">
      <div ref={statusRow} class="flex min-h-0 items-end justify-between gap-2" data-testid="composer-status-row">
        <StatusDock store={runtimeStore} width={rowWidth()} />
        <div
          ref={hint}
          class="ml-auto shrink-0 whitespace-nowrap px-1 text-[10.5px] text-muted"
          classList={{ invisible: !(ghostShown() && hintFits()) }}
          aria-hidden={!(ghostShown() && hintFits())}
          data-testid="composer-hint"
        >
          {`Tab ${translate("session.autocompleteHint")} · Alt+→ ${translate("session.autocompleteHintWord")}`}
        </div>
      </div>
      <ComposerFrame
        core={core}
        testId="session-composer"
        slashRows={rows()}
        onChooseSlash={chooseSlash}
        onSend={() => void send()}
        sending={false}
        sendControl={stopControl}
        mic={<MicButton voice={voice} class="tovu-touch" showLevel={false} />}
        optional={
          <>
            <Show when={voice.state() === "recording"}>
              <MicLevelBars level={voice.level()} />
            </Show>
            <UsageMeter store={runtimeStore} />
            <ModelChip store={runtimeStore} />
            <ThinkingChip store={runtimeStore} />
          </>
        }
        chip={(fit, onFitWidths) => <WorkspaceChip overrideWorkspace={sessionWorkspace() ?? ""} fit={fit} onFitWidths={onFitWidths} />}
        plusKinds={SESSION_PLUS_KINDS}
        onPlus={onPlus}
        contextTurns={polishContext}
        contextText={ghostContext()}
        suggestedGhost={suggestion()}
        hintExternal
        onHintVisibilityChange={setGhostShown}
        friendPickerClose={(close) => (closeFriendPicker = close)}
      />
    </div>
  );
}
