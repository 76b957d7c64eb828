// The session button of a device thread's header and its menu: "new session", then the device's
// sessions (pinned first) with pin and clean actions. Closed by an outside click and by Escape.
import { createSignal, For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import { executionTexts, partText } from "../texts/partTexts";
import type { FriendsController } from "../workspace/friendsController";
import { dismissOnOutsideOrEscape } from "./dismiss";
import { SessionActions } from "./SessionActions";

export function DeviceSessionMenu(props: { controller: FriendsController }) {
  const c = props.controller;
  const x = c.execution;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const e = (key: keyof typeof executionTexts) => partText(executionTexts, currentLanguage(), key);
  const [open, setOpen] = createSignal(false);
  let root: HTMLDivElement | undefined;

  const chosen = () => x.sessions().find((s) => s.sessionId === x.chosenSession());
  const buttonText = () => (x.explicitNew() || !chosen() ? e("newSession") : chosen()!.title);
  const conversation = () => c.state.selected ?? "";

  dismissOnOutsideOrEscape(() => root, open, () => setOpen(false));

  const pick = (id: string) => {
    x.chooseSession(id);
    setOpen(false);
  };

  return (
    <div class="fc-session-anchor" ref={(element) => (root = element)}>
      <button
        type="button"
        class="fc-session-button"
        aria-haspopup="menu"
        aria-expanded={open()}
        title={e("session")}
        onClick={() => setOpen((value) => !value)}
      >
        <span class="fc-session-button-label">{buttonText()}</span>
        <span aria-hidden="true">▾</span>
      </button>
      <Show when={open()}>
        <div class="fc-session-menu" role="menu" aria-label={e("session")}>
          <button type="button" role="menuitemradio" aria-checked={x.explicitNew()} class="fc-session-item" onClick={() => pick("")}>
            <span class="fc-session-title">＋ {e("newSession")}</span>
          </button>
          <Show when={x.sessions().length === 0}>
            <p class="fc-session-empty">{t("noSessionsYet")}</p>
          </Show>
          <For each={x.sessions()}>
            {(session) => (
              <div class="fc-session-row" data-session-id={session.sessionId} data-pending={session.pending ? "" : undefined}>
                <button
                  type="button"
                  role="menuitemradio"
                  aria-checked={!x.explicitNew() && x.chosenSession() === session.sessionId}
                  class="fc-session-item"
                  title={session.label}
                  onClick={() => pick(session.sessionId)}
                >
                  <span class="fc-session-title">{session.label}</span>
                </button>
                <SessionActions controller={c} conversation={conversation()} sessionId={session.sessionId} />
              </div>
            )}
          </For>
          <Show when={x.sessions().length > 0}>
            <button type="button" class="fc-session-item fc-danger" onClick={() => (x.cleanDeviceSessions(conversation()), setOpen(false))}>
              {t("cleanDeviceSessions")}
            </button>
          </Show>
        </div>
      </Show>
    </div>
  );
}
