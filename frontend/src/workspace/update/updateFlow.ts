// What the update notice does: checks (manual ones show a card, automatic ones only fill the
// store), downloads, installation, the shell's status events and the card's buttons.
import { createSignal } from "solid-js";
import { describeError, recordDiagnosticEvent } from "../../foundation/bridge";
import * as client from "./updateClient";
import type { DesktopUpdateInfo, DesktopUpdateStatus } from "./updateClient";
import {
  autoDownloadEnabled,
  availableUpdate,
  rememberSkippedVersion,
  setAvailableUpdate,
  setUpdateBusy,
  setUpdateProgressPercent,
  setUpdateStatus,
  updateBusy,
  updateStatus,
} from "./updateStore";
import { downloadedAmount, releaseNoteDetails, UPDATE_UNSUPPORTED, updateErrorText } from "./updateText";

export const FIRST_CHECK_DELAY_MS = 1800;
export const CHECK_INTERVAL_MS = 600_000;

export type UpdateCardTone = "info" | "success" | "muted" | "error";
export interface UpdateCard {
  visible: boolean;
  tone: UpdateCardTone;
  title: string;
  message: string;
  details?: string;
  primaryLabel?: string;
  secondaryLabel?: string;
  skipLabel?: string;
  updateVersion?: string;
}

export interface UpdateFlowDeps {
  client: typeof client;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  setRepeat(run: () => void, ms: number): unknown;
  clearRepeat(handle: unknown): void;
  target: EventTarget;
}

const HIDDEN: UpdateCard = { visible: false, tone: "info", title: "", message: "" };
const errorMessage = (error: unknown) => describeError(error, "");
const log = (message: string, level: string) => recordDiagnosticEvent(message, level, "updater");

export function createUpdateFlow(deps: UpdateFlowDeps) {
  const [card, setCard] = createSignal<UpdateCard>(HIDDEN);
  let silent = false;
  let downloading = false;

  const show = (next: Omit<UpdateCard, "visible">) => setCard({ visible: true, ...next });
  const close = () => setCard(HIDDEN);

  async function check(manual: boolean): Promise<void> {
    if (updateBusy()) return;
    if (manual) {
      setUpdateBusy(true);
      show({ tone: "muted", title: "正在检查更新", message: "正在连接发布服务..." });
    }
    try {
      const answer = await deps.client.checkDesktopUpdate();
      const update = answer.status === "available" && answer.update?.version ? answer.update : null;
      setAvailableUpdate(update);
      if (!manual) {
        if (update && autoDownloadEnabled()) void download(update, true);
        return;
      }
      setUpdateProgressPercent(undefined);
      if (update) {
        show({
          tone: "info",
          title: `发现新版本 ${update.version}`,
          message: `当前版本 ${update.currentVersion || answer.currentVersion || "未知"}，可立即下载并安装。`,
          details: releaseNoteDetails(update),
          primaryLabel: "立即更新",
          secondaryLabel: "稍后",
          skipLabel: "跳过此版本",
          updateVersion: update.version,
        });
      } else if (answer.status === "none") {
        show({ tone: "success", title: "已是最新版本", message: `当前版本 ${answer.currentVersion || "未知"}，暂无可用更新。`, secondaryLabel: "知道了" });
      } else {
        show({ tone: "muted", title: "暂不支持检查更新", message: answer.message || UPDATE_UNSUPPORTED, secondaryLabel: "知道了" });
      }
    } catch (error) {
      const text = updateErrorText(error, "检查更新失败，请稍后重试。");
      log(`desktop updater check failed: ${errorMessage(error) || text}`, "warn");
      if (manual) show({ tone: "error", title: "检查更新失败", message: text, secondaryLabel: "知道了" });
    } finally {
      if (manual) setUpdateBusy(false);
    }
  }

  async function download(update: Pick<DesktopUpdateInfo, "version">, quiet: boolean): Promise<void> {
    if (updateBusy()) return;
    const stored = updateStatus();
    if (stored.pending && stored.version === update.version) return;
    setUpdateBusy(true);
    silent = quiet;
    setAvailableUpdate(null);
    downloading = true;
    setUpdateProgressPercent(undefined);
    try {
      await deps.client.downloadDesktopUpdate(update.version || null);
    } catch (error) {
      const text = updateErrorText(error, "下载更新时发生错误，请稍后重试。");
      log(`desktop updater download failed: ${errorMessage(error) || text}`, "error");
      silent = false;
      downloading = false;
      setUpdateBusy(false);
      show({ tone: "error", title: "下载失败", message: text, secondaryLabel: "稍后" });
    }
  }

  async function install(): Promise<void> {
    if (updateBusy()) return;
    setUpdateBusy(true);
    setAvailableUpdate(null);
    silent = false;
    if (updateStatus().pending) {
      show({ tone: "info", title: "正在安装更新", message: "正在准备已验签更新包..." });
    } else {
      downloading = true;
      show({ tone: "info", title: "正在下载更新", message: "准备下载更新包...", secondaryLabel: "取消" });
    }
    try {
      await deps.client.installDesktopUpdate();
    } catch (error) {
      const text = updateErrorText(error, "安装更新时发生错误，请稍后重试。");
      log(`desktop updater install failed: ${errorMessage(error) || text}`, "error");
      // Busy must end here, or the card's retry stays disabled for good.
      downloading = false;
      setUpdateBusy(false);
      show({ tone: "error", title: "更新失败", message: text, primaryLabel: "重试", secondaryLabel: "稍后" });
    }
  }

  function onStatus(status: DesktopUpdateStatus): void {
    if (!status || typeof status !== "object") return;
    setUpdateStatus(status);
    switch (status.status) {
      case "checking":
        setUpdateBusy(true);
        break;
      case "downloading": {
        setUpdateBusy(true);
        const done = status.downloaded ?? 0;
        const total = status.total ?? 0;
        setUpdateProgressPercent(done > 0 && total > 0 ? Math.min(100, (done / total) * 100) : undefined);
        downloading = true;
        if (!silent) {
          show({
            tone: "info",
            title: status.version ? `正在下载 ${status.version}` : "正在下载更新",
            message: `已下载 ${downloadedAmount(status.downloaded, status.total)}`,
            secondaryLabel: "取消",
          });
        }
        break;
      }
      case "readyToInstall": {
        const quiet = silent;
        setUpdateBusy(false);
        setAvailableUpdate(null);
        setUpdateProgressPercent(undefined);
        silent = false;
        downloading = false;
        if (!quiet) {
          show({
            tone: "success",
            title: "更新已下载",
            message: "安装包已通过签名校验，点击后才会安装并重启。",
            primaryLabel: "安装更新",
            secondaryLabel: "稍后",
          });
        }
        break;
      }
      case "installing":
        setUpdateBusy(true);
        setUpdateProgressPercent(undefined);
        downloading = false;
        if (!silent) show({ tone: "info", title: "正在安装更新", message: "下载完成，正在替换应用文件..." });
        break;
      case "installed":
        setUpdateBusy(false);
        setAvailableUpdate(null);
        setUpdateProgressPercent(undefined);
        silent = false;
        downloading = false;
        show({ tone: "success", title: "更新已安装", message: status.message || "Zuvi 即将重启以完成更新。" });
        break;
      case "error": {
        const text = updateErrorText(status.message, "更新时发生错误，请稍后重试。");
        setUpdateProgressPercent(undefined);
        silent = false;
        downloading = false;
        show({
          tone: "error",
          title: status.pending ? "安装失败，已保留更新包" : "更新失败",
          message: text,
          primaryLabel: status.pending ? "重试安装" : "重试下载",
          secondaryLabel: "稍后",
        });
        setUpdateBusy(false);
        break;
      }
      case "cancelled":
        downloading = false;
        show({ tone: "muted", title: "已取消更新", message: status.message || "已停止下载更新包。", secondaryLabel: "知道了" });
        setUpdateBusy(false);
        break;
    }
  }

  async function primary(): Promise<void> {
    if (card().primaryLabel !== "重试下载") return install();
    const stored = updateStatus();
    const update = availableUpdate() ?? (stored.version ? { version: stored.version, currentVersion: "" } : null);
    // A retry asked for on the card is watched on the card, so it is not silent.
    if (update) return download(update, false);
    return check(true);
  }

  async function secondary(): Promise<void> {
    if (!downloading) {
      close();
      setUpdateProgressPercent(undefined);
      downloading = false;
      setUpdateBusy(false);
      return;
    }
    try {
      await deps.client.cancelDesktopUpdate();
      downloading = false;
      show({ tone: "muted", title: "已取消更新", message: "已停止下载更新包。", secondaryLabel: "知道了" });
    } catch (error) {
      const text = updateErrorText(error, "取消更新失败，请稍后重试。");
      log(`desktop updater cancel failed: ${errorMessage(error) || text}`, "warn");
      show({ tone: "error", title: "取消更新失败", message: text, secondaryLabel: "知道了" });
    }
  }

  function skip(): void {
    const version = card().updateVersion;
    if (version) rememberSkippedVersion(version);
    setAvailableUpdate(null);
    close();
  }

  /** Subscribes, reads the status once, listens to the window's requests and starts the timers. */
  function mount(): () => void {
    let stopped = false;
    let unlisten: (() => void) | null = null;
    void deps.client
      .onDesktopUpdate(onStatus)
      .then((stop) => {
        if (stopped) stop();
        else unlisten = stop;
      })
      .catch(() => undefined)
      .then(() => (stopped ? undefined : deps.client.desktopUpdateStatus()))
      .then((status) => {
        if (!stopped && status && status.status !== "idle") onStatus(status);
      })
      .catch(() => undefined);

    const requests: Array<[string, () => void]> = [
      [client.UPDATE_WINDOW_EVENTS.check, () => void check(true)],
      [client.UPDATE_WINDOW_EVENTS.install, () => void install()],
      [
        client.UPDATE_WINDOW_EVENTS.download,
        () => {
          const update = availableUpdate();
          void (update ? download(update, true) : check(false));
        },
      ],
    ];
    for (const [name, handler] of requests) deps.target.addEventListener(name, handler);

    let repeat: unknown = null;
    const first = deps.setTimer(() => {
      void check(false);
      repeat = deps.setRepeat(() => void check(false), CHECK_INTERVAL_MS);
    }, FIRST_CHECK_DELAY_MS);

    return () => {
      stopped = true;
      unlisten?.();
      for (const [name, handler] of requests) deps.target.removeEventListener(name, handler);
      deps.clearTimer(first);
      if (repeat !== null) deps.clearRepeat(repeat);
    };
  }

  return { card, check, download, install, onStatus, primary, secondary, skip, mount };
}

export const windowUpdateFlowDeps = (): UpdateFlowDeps => ({
  client,
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setRepeat: (run, ms) => setInterval(run, ms),
  clearRepeat: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  target: window,
});
