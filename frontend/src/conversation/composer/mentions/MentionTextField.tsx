// The composers' text field: edits the prompt's Markdown value while showing each mention as its
// plain, coloured name; opens the "#" app picker and the "@" friend picker; shows and accepts
// the ghost completion. The field handed out through `ref` speaks in value positions.
import { createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { friendOwnerId, onOwnerChange } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { appCatalogueSeam, appMentionCatalogSeam, type MentionableApp } from "../../seams";
import { createCompositionGuard, createGhostController, type GhostController } from "../ghost";
import { mentionDisplayMap, mergeDisplayEdit, type MentionDisplayMap } from "./displayMap";
import { detectFriendQuery, friendRows, loadFriendPage, type FriendList, type FriendQuery, type FriendRow } from "./friendPicker";
import { friendMentionText, type FriendMentionTextKey } from "./friendTexts";
import { friendTargetPath, sameFriendTarget, type FriendTarget } from "./friendTarget";
import { writeAppMention, writeFriendMention } from "./mentionMarkup";
import { findMentionTrigger } from "./mentionTrigger";
import { playTextWave } from "./textWave";
import "./mentionField.css";

export interface MentionFieldHandle {
  value: string;
  readonly selectionStart: number;
  readonly selectionEnd: number;
  setSelectionRange(start: number, end: number): void;
  focus(): void;
  readonly element: HTMLTextAreaElement;
}

export interface MentionTextFieldProps {
  value: string;
  onValueChange(value: string): void;
  placeholder?: string;
  rows?: number;
  height?: string;
  friends?: boolean;
  onKeyDown?: (event: KeyboardEvent) => void;
  onPaste?: (event: ClipboardEvent) => void;
  onInputExtra?: (event: InputEvent) => void;
  suppressed?: boolean;
  contextText?: string;
  suggestedGhost?: string;
  hintExternal?: boolean;
  onHintVisibilityChange?: (visible: boolean) => void;
  onFriendPickerOpen?: (open: boolean) => void;
  onFriendRecipientsChanged?: (targets: FriendTarget[]) => void;
  friendPickerClose?: (close: () => void) => void;
  ref?: (field: MentionFieldHandle) => void;
  /** The ghost controller; tests hand in one on a manual clock. */
  ghost?: GhostController;
  class?: string;
}

const MAX_HEIGHT = 200;
const parentPath = (query: FriendQuery) => (query.parent ? friendTargetPath(query.parent) : null);
const APP_QUERY_DELAY = 150;
const FRIEND_QUERY_DELAY = 100;

export function MentionTextField(props: MentionTextFieldProps): JSX.Element {
  let area!: HTMLTextAreaElement;
  let mirror!: HTMLDivElement;
  const map = createMemo<MentionDisplayMap>(() => mentionDisplayMap(props.value));
  const ghost = props.ghost ?? createGhostController();
  onCleanup(() => ghost.dispose());
  const [caretAtEnd, setCaretAtEnd] = createSignal(true);
  const [focused, setFocused] = createSignal(false);
  const [height, setHeight] = createSignal<number | null>(null);

  // --- pickers -----------------------------------------------------------------------------
  const [appTrigger, setAppTrigger] = createSignal<{ start: number; query: string } | null>(null);
  const [apps, setApps] = createSignal<MentionableApp[]>([]);
  const [appError, setAppError] = createSignal<string | null>(null);
  const [friendQuery, setFriendQuery] = createSignal<FriendQuery | null>(null);
  const [friendResult, setFriendResult] = createSignal<{ rows: FriendRow[]; message: FriendMentionTextKey }>({ rows: [], message: "empty" });
  const [friendLoading, setFriendLoading] = createSignal(false);
  const [highlight, setHighlight] = createSignal(0);
  let friendList: FriendList | null = null;
  const [moreCursor, setMoreCursor] = createSignal<string | null>(null);
  const keepList = (list: FriendList | null) => {
    friendList = list;
    setMoreCursor(list?.nextCursor ?? null);
  };
  let picked: FriendTarget[] = [];
  let appTimer: ReturnType<typeof setTimeout> | undefined;
  let friendTimer: ReturnType<typeof setTimeout> | undefined;
  let friendGeneration = 0;

  const friendOpen = () => friendQuery() !== null;
  const appOpen = () => appTrigger() !== null;
  createEffect(on(friendOpen, (open) => props.onFriendPickerOpen?.(open), { defer: true }));
  const closeFriendPicker = () => {
    friendGeneration += 1;
    clearTimeout(friendTimer);
    setFriendQuery(null);
    keepList(null);
  };
  props.friendPickerClose?.(closeFriendPicker);
  const closeAppPicker = () => {
    clearTimeout(appTimer);
    setAppTrigger(null);
  };
  onCleanup(() => {
    clearTimeout(appTimer);
    clearTimeout(friendTimer);
  });
  onCleanup(onOwnerChange(() => {
    closeFriendPicker();
    picked = [];
    props.onFriendRecipientsChanged?.([]);
  }));

  const displayCaret = () => area?.selectionEnd ?? 0;
  const rawCaret = () => map().toRaw(displayCaret(), "end");

  function detectPickers(): void {
    if (document.activeElement !== area) return;
    const value = props.value;
    const caret = rawCaret();
    if (props.friends) {
      const query = detectFriendQuery(value, caret, map().mentions);
      const before = friendQuery();
      if (query && (!before || before.start !== query.start || before.query !== query.query || parentPath(before) !== parentPath(query))) {
        setFriendQuery(query);
        setHighlight(0);
        scheduleFriendQuery(query);
      } else if (!query && before) closeFriendPicker();
      if (query) return closeAppPicker();
    }
    const trigger = findMentionTrigger(value, caret, "#");
    const before = appTrigger();
    if (trigger && (!before || before.query !== trigger.query || before.start !== trigger.start)) {
      setAppTrigger(trigger);
      setHighlight(0);
      clearTimeout(appTimer);
      appTimer = setTimeout(() => void searchApps(trigger.query), APP_QUERY_DELAY);
    } else if (!trigger && before) closeAppPicker();
  }

  async function searchApps(query: string): Promise<void> {
    try {
      const found = await appMentionCatalogSeam.get().search(query);
      if (appTrigger()?.query !== query) return;
      const q = query.toLowerCase();
      setApps(found.filter((app) => `${app.name} ${app.id}`.toLowerCase().includes(q)).slice(0, 50));
      setAppError(null);
    } catch (error) {
      if (appTrigger()?.query !== query) return;
      setApps([]);
      setAppError(error instanceof Error ? error.message : String(error));
    }
  }

  function scheduleFriendQuery(query: FriendQuery): void {
    clearTimeout(friendTimer);
    const mine = ++friendGeneration;
    const owner = friendOwnerId();
    friendTimer = setTimeout(async () => {
      const current = () => mine === friendGeneration && friendQuery() !== null && friendOwnerId() === owner;
      setFriendLoading(true);
      try {
        if (!friendList) {
          try {
            keepList(await loadFriendPage(null));
          } catch {
            if (current()) setFriendResult({ rows: [], message: "unavailable" });
            return;
          }
        }
        const result = await friendRows(query, friendList!.friends, owner);
        if (current()) setFriendResult(result);
      } finally {
        if (mine === friendGeneration) setFriendLoading(false);
      }
    }, FRIEND_QUERY_DELAY);
  }

  async function loadMoreFriends(): Promise<void> {
    const query = friendQuery();
    if (!query || !friendList?.nextCursor) return;
    try {
      keepList(await loadFriendPage(friendList, friendList.nextCursor));
      scheduleFriendQuery(query);
    } catch {
      setFriendResult({ rows: [], message: "unavailable" });
    }
  }

  /** Replaces value[start, caret) by `insert` and puts the caret after it. */
  function replaceBeforeCaret(start: number, insert: string): void {
    const value = props.value;
    const caret = rawCaret();
    const next = value.slice(0, start) + insert + value.slice(caret);
    commit(next, start + insert.length);
  }

  function chooseApp(app: MentionableApp): void {
    const trigger = appTrigger();
    if (!trigger) return;
    closeAppPicker();
    replaceBeforeCaret(trigger.start, `${writeAppMention(app.name, app.id)} `);
  }

  function chooseFriendRow(row: FriendRow): void {
    const query = friendQuery();
    if (!query) return;
    if (row.type === "me") {
      replaceBeforeCaret(query.start, `@${friendMentionText("me")}.`);
      queueMicrotask(detectPickers);
      return;
    }
    closeFriendPicker();
    if (row.type === "file") return replaceBeforeCaret(query.start, `@${row.path} `);
    const target: FriendTarget = row.type === "device" ? row.target : { accountId: row.friend.userId, label: row.label };
    let markup: string;
    try {
      markup = writeFriendMention(target);
    } catch {
      return;
    }
    picked = [...picked.filter((other) => !sameFriendTarget(other, target)), target];
    replaceBeforeCaret(query.start, `${markup} `);
  }

  // --- value and caret ---------------------------------------------------------------------
  function commit(value: string, rawCaretAfter: number | null): void {
    props.onValueChange(value);
    const next = mentionDisplayMap(value);
    if (area.value !== next.display) area.value = next.display;
    if (rawCaretAfter !== null) {
      const at = next.toDisplay(rawCaretAfter, "end");
      area.setSelectionRange(at, at);
    }
    afterChange(value);
  }

  function reportRecipients(value: string): void {
    if (!props.friends) return;
    if (!value) picked = [];
    const present = mentionDisplayMap(value).mentions.flatMap((mention) => (mention.target ? [mention.target] : []));
    picked = picked.filter((target) => present.some((other) => sameFriendTarget(other, target)));
    props.onFriendRecipientsChanged?.([...picked]);
  }

  function trackCaret(): void {
    setCaretAtEnd(area.selectionStart === area.selectionEnd && area.selectionEnd === area.value.length);
  }

  const ghostMayRun = () => !props.suppressed && !friendOpen() && !appOpen() && caretAtEnd();

  function afterChange(value: string): void {
    trackCaret();
    reportRecipients(value);
    detectPickers();
    ghost.onText(value, props.contextText ?? "", ghostMayRun());
    resize();
  }

  function onInput(event: InputEvent): void {
    const display = area.value;
    const caretFromEnd = display.length - area.selectionEnd;
    const value = mergeDisplayEdit(map(), display);
    props.onValueChange(value);
    const next = mentionDisplayMap(value);
    if (next.display !== display) {
      area.value = next.display;
      const at = Math.max(0, next.display.length - caretFromEnd);
      area.setSelectionRange(at, at);
    }
    props.onInputExtra?.(event);
    afterChange(value);
  }

  // Keep the text area in step when the composer changes the value itself.
  createEffect(on(() => map().display, (display) => {
    if (area && area.value !== display) {
      area.value = display;
      trackCaret();
      ghost.onText(props.value, props.contextText ?? "", ghostMayRun());
      resize();
    }
  }));

  const shownGhost = createMemo(() => {
    if (props.suppressed || !caretAtEnd() || friendOpen() || appOpen()) return "";
    return ghost.ghost() || (!props.value.trim() ? props.suggestedGhost ?? "" : "");
  });
  // Whether a ghost shows: a composer that docks the hint outside the field shows it by this.
  createEffect(on(() => shownGhost() !== "", (visible) => props.onHintVisibilityChange?.(visible)));
  createEffect(on(shownGhost, () => resize()));

  function resize(): void {
    if (!area || !area.isConnected) return;
    // The height goes to "auto" before anything is read, so one layout answers both readings.
    const shown = area.style.height;
    area.style.height = "auto";
    if (area.offsetParent === null) {
      area.style.height = shown;
      return void setHeight(null);
    }
    const content = Math.max(area.scrollHeight, shownGhost() ? mirror.scrollHeight : 0);
    area.style.height = "";
    setHeight(Math.min(MAX_HEIGHT, content));
  }
  // A field that was hidden resizes as soon as it shows again.
  onMount(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(() => resize());
    observer.observe(area);
    onCleanup(() => observer.disconnect());
  });

  // --- keys --------------------------------------------------------------------------------
  let guard: ReturnType<typeof createCompositionGuard> | undefined;
  onMount(() => {
    guard = createCompositionGuard(area);
    onCleanup(() => guard?.dispose());
  });

  function removeMentionAt(event: KeyboardEvent): boolean {
    if (area.selectionStart !== area.selectionEnd) return false;
    const caret = area.selectionStart;
    const mention = map().mentions.find((m) => (event.key === "Backspace" ? m.displayEnd === caret : m.displayStart === caret));
    if (!mention) return false;
    event.preventDefault();
    const value = props.value.slice(0, mention.start) + props.value.slice(mention.end);
    commit(value, mention.start);
    return true;
  }

  function pickerKeys(event: KeyboardEvent, count: number, choose: (index: number) => void, close: () => void): boolean {
    if (event.key === "Escape") return event.preventDefault(), close(), true;
    if (count === 0) return false;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((index) => (index + (event.key === "ArrowDown" ? 1 : count - 1)) % count);
      return true;
    }
    if (event.key === "Enter" || event.key === "Tab") {
      event.preventDefault();
      choose(Math.min(highlight(), count - 1));
      return true;
    }
    return false;
  }

  function ghostKeys(event: KeyboardEvent): boolean {
    const shown = shownGhost();
    if (!shown || props.suppressed || !caretAtEnd()) return false;
    const all = event.key === "Tab" || (event.key === "ArrowRight" && !event.altKey);
    const word = event.key === "ArrowRight" && event.altKey;
    if (all || word) {
      event.preventDefault();
      const part = all ? shown : ghost.take("word") || [...shown][0]!;
      const value = props.value + part;
      commit(value, value.length);
      return true;
    }
    if (event.key === "Escape") {
      event.preventDefault();
      ghost.reject();
      return true;
    }
    return false;
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (guard?.shouldIgnore(event)) return;
    if ((event.key === "Backspace" || event.key === "Delete") && removeMentionAt(event)) return;
    if (friendOpen() && pickerKeys(event, friendResult().rows.length, (index) => chooseFriendRow(friendResult().rows[index]!), closeFriendPicker)) return;
    if (appOpen() && pickerKeys(event, apps().length, (index) => chooseApp(apps()[index]!), closeAppPicker)) return;
    if (ghostKeys(event)) return;
    props.onKeyDown?.(event);
  }

  function onKeyUp(event: KeyboardEvent): void {
    trackCaret();
    if (["ArrowUp", "ArrowDown", "Enter", "Escape"].includes(event.key)) return;
    detectPickers();
  }

  // --- clipboard ---------------------------------------------------------------------------
  function copySlice(event: ClipboardEvent, cut: boolean): void {
    if (map().mentions.length === 0 || !event.clipboardData) return;
    const start = area.selectionStart;
    const end = area.selectionEnd;
    if (start === end) return;
    const rawStart = map().toRaw(start, "start");
    const rawEnd = map().toRaw(end, "end");
    event.preventDefault();
    event.clipboardData.setData("text/plain", props.value.slice(rawStart, rawEnd));
    if (cut) commit(props.value.slice(0, rawStart) + props.value.slice(rawEnd), rawStart);
  }

  function onPaste(event: ClipboardEvent): void {
    if (props.friends && event.clipboardData?.getData("text/plain").includes("zuvi-friend://")) {
      picked = [];
      props.onFriendRecipientsChanged?.([]);
    }
    props.onPaste?.(event);
  }

  // --- the handle --------------------------------------------------------------------------
  onMount(() => {
    area.value = map().display;
    resize();
    props.ref?.({
      get value() {
        return props.value;
      },
      set value(next: string) {
        props.onValueChange(next);
        const display = mentionDisplayMap(next).display;
        if (area.value !== display) area.value = display;
        afterChange(next);
      },
      get selectionStart() {
        return map().toRaw(area.selectionStart, "start");
      },
      get selectionEnd() {
        return map().toRaw(area.selectionEnd, "end");
      },
      setSelectionRange(start: number, end: number) {
        area.setSelectionRange(map().toDisplay(start, "start"), map().toDisplay(end, "end"));
        trackCaret();
      },
      focus: () => area.focus(),
      element: area,
    });
  });

  // --- mirror ------------------------------------------------------------------------------
  const installed = (appId: string) => appMentionCatalogSeam.get().known().some((app) => app.id === appId && app.installed);
  createEffect(() => {
    if (map().mentions.some((mention) => !mention.target) && appMentionCatalogSeam.get().known().length === 0) appMentionCatalogSeam.get().ensureLoaded();
  });
  const pieces = createMemo(() => {
    const { display, mentions } = map();
    const parts: Array<{ text: string; mention?: (typeof mentions)[number] }> = [];
    let cursor = 0;
    for (const mention of mentions) {
      if (mention.displayStart > cursor) parts.push({ text: display.slice(cursor, mention.displayStart) });
      parts.push({ text: mention.name, mention });
      cursor = mention.displayEnd;
    }
    if (cursor < display.length) parts.push({ text: display.slice(cursor) });
    return parts;
  });

  function openAppMention(href: string, appId: string): void {
    appCatalogueSeam.get().openAppLink(href || `zuvi-app://${appId}`).catch((error: unknown) => {
      showToast(error instanceof Error ? error.message : String(error), "error");
    });
  }

  const hasMentions = () => map().mentions.length > 0;
  const scrollMirror = () => {
    if (mirror) mirror.scrollTop = area.scrollTop;
  };

  return (
    <div class={`tovu-ghost-wrap ${props.class ?? ""}`} data-testid="mention-field">
      <div class="tovu-ghost-mirror" ref={mirror} aria-hidden="true" data-testid="mention-mirror" style={{ color: hasMentions() ? "var(--ma-fg)" : undefined }}>
        <For each={pieces()}>
          {(piece) =>
            piece.mention?.target ? (
              <span class="tovu-mention-friend" data-testid="friend-mention">{piece.text}</span>
            ) : piece.mention ? (
              <span
                class="tovu-mention-app"
                data-testid="app-mention"
                data-installed={String(installed(piece.mention.id))}
                onMouseDown={(event) => {
                  if (event.button === 0) playTextWave(event.currentTarget);
                  event.preventDefault();
                }}
                onClick={() => openAppMention(piece.mention!.href, piece.mention!.id)}
                onContextMenu={(event) => {
                  event.preventDefault();
                  appMentionCatalogSeam.get().openContextMenu(piece.mention!.id, event.clientX, event.clientY);
                }}
              >
                {piece.text}
              </span>
            ) : (
              piece.text
            )
          }
        </For>
        <span class="tovu-ghost-text" data-testid="ghost-text">{shownGhost()}</span>
        <Show when={props.value.endsWith("\n")}> </Show>
      </div>
      <textarea
        ref={area}
        class="tovu-ghost-input"
        classList={{ "tovu-ghost-mentions": hasMentions() }}
        rows={props.rows ?? 2}
        style={{ height: height() !== null ? `${height()}px` : props.height ?? "60px", "max-height": `${MAX_HEIGHT}px` }}
        placeholder={shownGhost() ? "" : props.placeholder ?? ""}
        spellcheck={false}
        data-testid="mention-input"
        onInput={onInput}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        onMouseUp={() => (trackCaret(), detectPickers())}
        onClick={detectPickers}
        onSelect={trackCaret}
        onScroll={scrollMirror}
        onFocus={() => setFocused(true)}
        onBlur={() => {
          setFocused(false);
          closeFriendPicker();
          closeAppPicker();
        }}
        onCopy={(event) => copySlice(event, false)}
        onCut={(event) => copySlice(event, true)}
        onPaste={onPaste}
      />
      <Show when={shownGhost() && !props.hintExternal && focused()}>
        <div class="tovu-ghost-hint" data-testid="ghost-hint">
          <span><kbd class="tovu-ghost-kbd">Tab</kbd> {translate("session.autocompleteHint")}</span>
          <span><kbd class="tovu-ghost-kbd">Alt+→</kbd> {translate("session.autocompleteHintWord")}</span>
        </div>
      </Show>
      <Show when={appOpen()}>
        <div class="tovu-mention-popup" role="listbox" aria-label={translate("mention.appPicker")} data-testid="app-picker">
          <Show when={apps().length > 0} fallback={<div class="px-2 py-1 text-muted">{appError() ?? translate("mention.appNoMatch")}</div>}>
            <For each={apps()}>
              {(app, index) => (
                <div
                  role="option"
                  aria-selected={index() === highlight()}
                  onMouseEnter={() => setHighlight(index())}
                  onMouseDown={(event) => (event.preventDefault(), chooseApp(app))}
                >
                  <Show when={app.icon} fallback={<span class="inline-block h-4 w-4 rounded bg-panel-3" />}>
                    <img src={app.icon} alt="" class="h-4 w-4 rounded" />
                  </Show>
                  <span>{app.name}</span>
                  <Show when={!app.installed}><span class="tovu-mention-detail">{translate("mention.appNotInstalled")}</span></Show>
                </div>
              )}
            </For>
          </Show>
        </div>
      </Show>
      <Show when={friendOpen()}>
        <div class="tovu-mention-popup" role="listbox" aria-label={friendMentionText("picker")} data-testid="friend-picker">
          <Show
            when={friendResult().rows.length > 0 && !friendLoading()}
            fallback={<div class="px-2 py-1 text-muted" data-testid="friend-picker-message">{friendMentionText(friendLoading() ? "loading" : friendResult().message)}</div>}
          >
            <For each={friendResult().rows}>
              {(row, index) => (
                <div
                  role="option"
                  aria-selected={index() === highlight()}
                  data-row-type={row.type}
                  onMouseEnter={() => setHighlight(index())}
                  onMouseDown={(event) => (event.preventDefault(), chooseFriendRow(row))}
                >
                  <span>{row.type === "file" ? row.path : row.label}</span>
                  <span class="tovu-mention-detail">
                    {row.type === "file" ? friendMentionText("file") : row.type === "me" ? "" : row.type === "device" ? friendMentionText(row.detail as FriendMentionTextKey) : row.detail}
                  </span>
                </div>
              )}
            </For>
          </Show>
          <Show when={!friendQuery()?.parent && moreCursor()}>
            <button type="button" class="w-full px-2 py-1 text-left text-accent" onMouseDown={(event) => (event.preventDefault(), void loadMoreFriends())}>
              {friendMentionText("more")}
            </button>
          </Show>
        </div>
      </Show>
    </div>
  );
}
