// The conversation's side panel: the device's sessions with pin and clean actions, the context
// usage, and pin / unpin / close. Shown while pinned, or (collapsed) while the pointer is over it.
import { For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { compactCount, CONTEXT_WARNING_PERCENT } from "../sessions/contextUsage";
import { friendText, type FriendTextKey } from "../texts";
import { executionTexts, partText } from "../texts/partTexts";
import type { FriendsController } from "../workspace/friendsController";
import { SessionActions } from "./SessionActions";

export function SidePanel(props: { controller: FriendsController }) {
  const c = props.controller;
  const x = c.execution;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const e = (key: keyof typeof executionTexts) => partText(executionTexts, currentLanguage(), key);
  const conversation = () => c.state.selected ?? "";
  const pinned = () => c.rightPanelMode() === "pinned";
  const usage = () => x.contextUsage();

  return (
    <aside
      class="fc-side-panel"
      aria-label={t("rightPanelTitle")}
      data-mode={c.rightPanelMode()}
      onMouseEnter={() => c.openRightPanelHover()}
      onMouseLeave={() => c.scheduleRightPanelLeave()}
    >
      <header class="fc-side-header">
        <h3 class="fc-side-title">{t("rightPanelTitle")}</h3>
        <button type="button" class="fc-icon-button" title={t(pinned() ? "rightPanelUnpin" : "rightPanelPin")} aria-label={t(pinned() ? "rightPanelUnpin" : "rightPanelPin")} onClick={() => c.toggleRightPanelPin()}>
          {pinned() ? "◆" : "◇"}
        </button>
        <button type="button" class="fc-icon-button" title={t("rightPanelClose")} aria-label={t("rightPanelClose")} onClick={() => c.collapseRightPanel()}>
          ×
        </button>
      </header>
      <Show when={x.active()}>
        <section class="fc-side-section">
          <h4 class="fc-group-title">{t("deviceSessionsGroup")}</h4>
          <ul class="fc-side-sessions">
            <For each={x.sessions()} fallback={<li class="text-xs text-muted">{t("noSessionsYet")}</li>}>
              {(session) => (
                <li class="fc-session-row" data-session-id={session.sessionId}>
                  <button
                    type="button"
                    class="fc-session-item"
                    data-selected={!x.explicitNew() && x.chosenSession() === session.sessionId ? "" : undefined}
                    title={session.label}
                    onClick={() => x.chooseSession(session.sessionId)}
                  >
                    <span class="fc-session-title">{session.label}</span>
                  </button>
                  <SessionActions controller={c} conversation={conversation()} sessionId={session.sessionId} />
                </li>
              )}
            </For>
          </ul>
        </section>
      </Show>
      <section class="fc-side-section">
        <h4 class="fc-group-title">{t("contextUsageLabel")}</h4>
        <div class="fc-usage-bar" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={usage().percent} aria-label={t("contextUsageLabel")}>
          <span style={{ width: `${usage().percent}%` }} data-warning={usage().percent >= CONTEXT_WARNING_PERCENT ? "" : undefined} />
        </div>
        <p class="text-xs text-muted">
          {e("estTokens")}: {compactCount(usage().tokens)} / {compactCount(usage().limit)} · {e("messages")}: {usage().messages}
        </p>
        <p class="text-xs text-muted">{t("contextUsageHint")}</p>
      </section>
    </aside>
  );
}
