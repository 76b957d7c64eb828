// Seams of the home page to pieces that land after it: the home composer, the marketplace's
// who-am-I and app updates, the timer scheduler's lists and counts, and the cloud sign-in and
// memory status strips. Until an owner fills one, the placeholder below stands in.
import { createSignal, type JSX } from "solid-js";
import { daemonFetch } from "../../foundation/daemon";
import { translate } from "../../foundation/i18n";
import type { PromptAttachment } from "../attachments/types";
import { createSeam } from "../seams/seam";
import type { AppUpdateInfo, TimerInfo, TimerRun } from "./attention/types";
import type { Whoami } from "./state/homeStateEngine";

// ---- the home composer ----

export interface HomePrompt {
  text: string;
  attachments: PromptAttachment[];
}

export interface HomeComposerHandle {
  /** Clears text and attachments. */
  reset(): void;
  /** Replaces the text, caret at its end. */
  fill(text: string): void;
  /** Joins text to the field (false while sending or for a blank text) and focuses it. */
  append(text: string): boolean;
}

export interface HomeComposerProps {
  sending: boolean;
  sendDisabled: boolean;
  /** Answering false says the page did not take the prompt: the composer keeps it. */
  onSend(prompt: HomePrompt): boolean | void;
  initial?: HomePrompt;
  ref?: (handle: HomeComposerHandle) => void;
}

/** The text after `append`: alone in an empty field, else after a blank line. */
export function appendedText(current: string, text: string): string {
  if (current === "") return text;
  return current.endsWith("\n") ? `${current}\n${text}` : `${current}\n\n${text}`;
}

/** A plain text box standing in for the home composer: text, Enter or the button to send. */
function PlainHomeComposer(props: HomeComposerProps): JSX.Element {
  const [text, setText] = createSignal(props.initial?.text ?? "");
  const [attachments, setAttachments] = createSignal<PromptAttachment[]>(props.initial?.attachments ?? []);
  let field!: HTMLTextAreaElement;
  const focusEnd = () => {
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  };
  props.ref?.({
    reset: () => (setText(""), setAttachments([])),
    fill: (value) => (setText(value), queueMicrotask(focusEnd)),
    append(value) {
      if (props.sending || !value.trim()) return false;
      setText(appendedText(text(), value));
      queueMicrotask(focusEnd);
      return true;
    },
  });
  const canSend = () => !props.sending && !props.sendDisabled && (text().trim() !== "" || attachments().length > 0);
  const send = () => {
    if (!canSend()) return;
    if (props.onSend({ text: text().trim(), attachments: attachments() }) !== false) {
      setText("");
      setAttachments([]);
    }
  };
  return (
    <div class="tovu-prompt tovu-home-plain-composer" data-seam="HomeComposer">
      <textarea
        ref={field}
        rows={2}
        value={text()}
        placeholder={translate("composer.placeholder")}
        aria-label={translate("composer.placeholder")}
        onInput={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
            event.preventDefault();
            send();
          }
        }}
      />
      <div class="tovu-home-plain-composer-bar">
        <button type="button" class="tovu-home-send" disabled={!canSend()} onClick={send} aria-label={translate("home.send")} title={translate("home.send")}>
          {translate("home.send")}
        </button>
      </div>
    </div>
  );
}

export const homeComposerSeam = createSeam<(props: HomeComposerProps) => JSX.Element>(
  "HomeComposer",
  "component",
  "the home composer",
  PlainHomeComposer,
);

// ---- who is signed in to the marketplace ----

/** GET /ext/market/whoami through the daemon; null when it cannot be read. */
async function fetchWhoamiFromDaemon(): Promise<Whoami | null> {
  try {
    const response = await daemonFetch("/ext/market/whoami");
    if (!response.ok) return null;
    const body = (await response.json()) as Record<string, unknown>;
    const data = (body?.data && typeof body.data === "object" ? body.data : body) as Record<string, unknown>;
    const id = data.marketplaceUserId;
    return { loggedIn: data.loggedIn === true, marketplaceUserId: typeof id === "string" && id ? id : typeof id === "number" ? String(id) : null };
  } catch {
    return null;
  }
}

// Until the apps client lands, the daemon is asked directly.
export const whoamiSeam = createSeam<() => Promise<Whoami | null>>("fetchWhoami", "function", "the marketplace's who-am-I", fetchWhoamiFromDaemon);

// ---- marketplace app updates ----

export interface AppUpdateList {
  items: AppUpdateInfo[];
  /** False while the marketplace's update check has not answered. */
  known: boolean;
}

export const appUpdatesSeam = createSeam<(signal: AbortSignal) => Promise<AppUpdateList>>(
  "appUpdates",
  "function",
  "the marketplace's app updates",
  async () => ({ items: [], known: false }),
);

// ---- timers ----

export interface TimerCounts {
  pending: number;
  running: number;
  /** The last run of some timer ended in "error" or "aborted". */
  failed: boolean;
}

export interface HomeTimers {
  listTimers(signal: AbortSignal): Promise<TimerInfo[]>;
  /** The timer's latest runs (at most 20). */
  timerRuns(timerId: string, signal: AbortSignal): Promise<TimerRun[]>;
  /** The scheduler's counts (tracked). */
  counts(): TimerCounts;
}

// Until the scheduler lands there are no timers.
export const homeTimersSeam = createSeam<HomeTimers>("homeTimers", "functions", "the timer scheduler", {
  listTimers: async () => [],
  timerRuns: async () => [],
  counts: () => ({ pending: 0, running: 0, failed: false }),
});

// ---- strips under the composer (they show nothing until their owners land) ----

export const cloudSignInStripSeam = createSeam<() => JSX.Element>("CloudSignInStrip", "component", "the cloud sign-in strip", () => null);
export const memoryStatusStripSeam = createSeam<() => JSX.Element>("MemoryStatusStrip", "component", "the memory status strip", () => null);
