// What the marketplace update notice shows and does: the checks (with or without a notice), the
// versions the user skipped, turning the notices off, the schedule and the buttons' effects.
import { createRoot, createSignal } from "solid-js";
import type { MarketplaceAppUpdate, MarketplaceUpdateStore } from "./updateStore";
import { formatMarketplaceUpdateSummary } from "./updateText";

export const DISMISSED_VERSIONS_KEY = "zuvi:marketplace-app-updates:dismissed-popup-versions";
export const SUPPRESS_KEY = "zuvi:marketplace-app-updates:suppress-notifications";
export const NOTIFICATIONS_SETTING = "display.showAppUpdateNotifications";
export const FIRST_CHECK_DELAY_MS = 2_200;
export const CHECK_INTERVAL_MS = 600_000;
export const NOTICE_LIFETIME_MS = 10_000;
const DETAILS_MAX_APPS = 4;

export type NoticeTone = "info" | "success" | "error";

export interface UpdateNoticeCard {
  tone: NoticeTone;
  title: string;
  message: string;
  details?: string;
  primaryLabel?: string;
  secondaryLabel?: string;
  skipLabel?: string;
  canDisable?: boolean;
  updateId?: string;
  updates?: readonly MarketplaceAppUpdate[];
}

export interface NoticeFlowDeps {
  store: Pick<MarketplaceUpdateStore, "refresh" | "updateFor" | "install" | "installingId">;
  loadSettings(): Promise<unknown>;
  /** The engine setting; anything but false means on. */
  notificationsSetting(): unknown;
  disableNotifications(): Promise<unknown>;
  readJson(key: string): unknown;
  writeJson(key: string, value: unknown): void;
  openApps(detail: { tab: string }): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  setRepeating(run: () => void, ms: number): unknown;
  clearRepeating(handle: unknown): void;
}

const versionKey = (update: MarketplaceAppUpdate) => `${update.id}@${update.latestVersion}`;

export function createUpdateNoticeFlow(deps: NoticeFlowDeps) {
  return createRoot((dispose) => {
    const [notice, setNotice] = createSignal<UpdateNoticeCard | null>(null);
    const [installing, setInstalling] = createSignal(false);
    const shownKeys = new Set<string>();
    let hideTimer: unknown = null;

    const dismissed = (): string[] => {
      const stored = deps.readJson(DISMISSED_VERSIONS_KEY);
      return Array.isArray(stored) ? stored.filter((entry): entry is string => typeof entry === "string") : [];
    };
    const notificationsOn = () => deps.notificationsSetting() !== false && deps.readJson(SUPPRESS_KEY) !== true;

    function hide(): void {
      if (hideTimer !== null) deps.clearTimer(hideTimer);
      hideTimer = null;
      setNotice(null);
    }

    function show(card: UpdateNoticeCard): void {
      if (hideTimer !== null) deps.clearTimer(hideTimer);
      setNotice(card);
      hideTimer = deps.setTimer(() => {
        hideTimer = null;
        setNotice(null);
      }, NOTICE_LIFETIME_MS);
    }

    async function check(notify: boolean): Promise<void> {
      const list = await deps.store.refresh();
      if (!notify || !notificationsOn()) return;
      const skipped = new Set(dismissed());
      const fresh = list.filter((update) => !skipped.has(versionKey(update)));
      const key = fresh.map(versionKey).sort().join("|");
      if (key === "" || shownKeys.has(key)) return;
      shownKeys.add(key);
      const update = fresh[0];
      if (fresh.length === 1 && update) {
        show({
          tone: "info",
          title: `${update.name} 有新版本`,
          message: `新版 ${update.latestVersion} 已发布，当前使用的是 ${update.localVersion}。`,
          primaryLabel: "立即更新",
          secondaryLabel: "稍后",
          skipLabel: "忽略此版本",
          canDisable: true,
          updateId: update.id,
          updates: fresh,
        });
        return;
      }
      show({
        tone: "info",
        title: "有应用可以更新了",
        message: formatMarketplaceUpdateSummary(fresh),
        details: fresh
          .slice(0, DETAILS_MAX_APPS)
          .map((update) => `${update.name}：新版 ${update.latestVersion}`)
          .join("；"),
        primaryLabel: "查看更新",
        secondaryLabel: "稍后",
        canDisable: true,
        updates: fresh,
      });
    }

    async function primary(): Promise<void> {
      const card = notice();
      if (!card) return;
      if (card.updateId === undefined) {
        hide();
        deps.openApps({ tab: "mine" });
        return;
      }
      if (installing()) return;
      const id = card.updateId;
      const before = deps.store.updateFor(id);
      setInstalling(true);
      try {
        const outcome = await deps.store.install(id);
        if (outcome.ok) {
          show({
            tone: "success",
            title: "应用已更新",
            message: before ? `${before.name} 已更新到 ${before.latestVersion}。` : "应用已更新到最新版本。",
            secondaryLabel: "知道了",
          });
        } else {
          show({
            tone: "error",
            title: "更新失败",
            message: (typeof outcome.error === "string" && outcome.error) || "暂时无法更新这个应用，请稍后再试。",
            primaryLabel: "重试",
            secondaryLabel: "稍后",
            canDisable: true,
            updateId: id,
            updates: card.updates,
          });
        }
      } finally {
        setInstalling(false);
      }
    }

    function skip(): void {
      const first = notice()?.updates?.[0];
      if (first) {
        const list = dismissed();
        const key = versionKey(first);
        if (!list.includes(key)) deps.writeJson(DISMISSED_VERSIONS_KEY, [...list, key]);
      }
      hide();
    }

    function disable(): void {
      deps.writeJson(SUPPRESS_KEY, true);
      hide();
      void deps.disableNotifications().catch(() => undefined);
    }

    /** Whether the primary button can be pressed now. */
    const primaryBusy = () => {
      const id = notice()?.updateId;
      return installing() || (id !== undefined && deps.store.installingId() === id);
    };

    /** Starts the schedule; answers the function that stops it. */
    function mount(): () => void {
      let stopped = false;
      const run = (notify: boolean) => {
        if (!stopped) void check(notify);
      };
      void deps.loadSettings().catch(() => undefined);
      let repeating: unknown = null;
      const first = deps.setTimer(() => {
        run(true);
        repeating = deps.setRepeating(() => run(true), CHECK_INTERVAL_MS);
      }, FIRST_CHECK_DELAY_MS);
      return () => {
        stopped = true;
        deps.clearTimer(first);
        if (repeating !== null) deps.clearRepeating(repeating);
        if (hideTimer !== null) deps.clearTimer(hideTimer);
        hideTimer = null;
      };
    }

    return { notice, installing, primaryBusy, check, primary, skip, disable, hide, secondary: hide, mount, dispose };
  });
}

export type UpdateNoticeFlow = ReturnType<typeof createUpdateNoticeFlow>;
