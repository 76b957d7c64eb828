// The main window's notice of marketplace app updates: a card at the bottom right, above the
// desktop update card when both show, that offers an update, skips a version or turns the
// notices off.
import { createEffect, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { readStoredJson, writeStoredJson } from "../../foundation/bridge";
import { extensionChangeCounter } from "../../foundation/daemon";
import { translate } from "../../foundation/i18n";
import { getSetting, loadSettings, putSetting } from "../../foundation/settings/store";
import { Button } from "../../foundation/ui";
import { createUpdateNoticeFlow, NOTIFICATIONS_SETTING, type NoticeFlowDeps } from "./noticeFlow";
import { windowMarketplaceUpdateStore } from "./updateStore";

const TONE_ACCENT: Record<string, string> = {
  info: "border-l-accent",
  success: "border-l-success",
  error: "border-l-danger",
};

export const windowNoticeFlowDeps = (): NoticeFlowDeps => ({
  store: windowMarketplaceUpdateStore,
  loadSettings: () => loadSettings(),
  notificationsSetting: () => getSetting(NOTIFICATIONS_SETTING),
  disableNotifications: () => putSetting(NOTIFICATIONS_SETTING, false),
  readJson: (key) => readStoredJson(key),
  writeJson: (key, value) => writeStoredJson(key, value),
  openApps: (detail) => window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail })),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setRepeating: (run, ms) => setInterval(run, ms),
  clearRepeating: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
});

export function MarketplaceUpdateNotice(props: { deps?: NoticeFlowDeps }): JSX.Element {
  const flow = createUpdateNoticeFlow(props.deps ?? windowNoticeFlowDeps());
  onCleanup(flow.dispose);
  onMount(() => onCleanup(flow.mount()));
  const changes = extensionChangeCounter();
  createEffect(on(changes, () => void flow.check(false), { defer: true }));
  const card = () => flow.notice();

  return (
    <section role="status" aria-live="polite" data-testid="app-update-notice" class="zuvi-app-update-notice">
      <Show when={card()}>
        {(shown) => (
          <div
            class={`zuvi-update-notice zuvi-update-notice--${shown().tone} w-[340px] max-w-[calc(100vw-40px)] rounded-[var(--ma-radius)] border border-l-4 border-panel-3 bg-elevated p-4 text-fg shadow-xl ${TONE_ACCENT[shown().tone] ?? ""}`}
          >
            <p class="text-sm font-semibold" data-testid="app-update-notice-title">
              {shown().title}
            </p>
            <p class="mt-1 text-xs text-muted">{shown().message}</p>
            <Show when={shown().details}>
              <p class="mt-1 line-clamp-3 text-xs text-muted">{shown().details}</p>
            </Show>
            <div class="mt-3 flex flex-wrap items-center justify-end gap-2">
              <Show when={shown().secondaryLabel}>
                <Button variant="secondary" onClick={() => flow.secondary()}>
                  {shown().secondaryLabel}
                </Button>
              </Show>
              <Show when={shown().skipLabel}>
                <Button variant="ghost" onClick={() => flow.skip()}>
                  {shown().skipLabel}
                </Button>
              </Show>
              <Show when={shown().canDisable}>
                <Button variant="ghost" onClick={() => flow.disable()}>
                  {translate("marketplace.updateNotice.dismissForever")}
                </Button>
              </Show>
              <Show when={shown().primaryLabel}>
                <Button variant="primary" disabled={flow.primaryBusy()} onClick={() => void flow.primary()}>
                  {flow.installing() ? "更新中..." : shown().primaryLabel}
                </Button>
              </Show>
            </div>
          </div>
        )}
      </Show>
    </section>
  );
}
