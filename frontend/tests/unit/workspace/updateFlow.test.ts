// @vitest-environment jsdom
// The update notice's flows against a fake shell: automatic and manual checks, silent and
// visible downloads, status events, the card's buttons and the outside-shell answers.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { diagnosticEvents } from "../../../src/foundation/bridge";
import * as client from "../../../src/workspace/update/updateClient";
import { createUpdateFlow, FIRST_CHECK_DELAY_MS } from "../../../src/workspace/update/updateFlow";
import { AUTO_DOWNLOAD_KEY, availableUpdate, resetUpdateStore, SKIPPED_VERSION_KEY, updateBusy, updateProgressPercent, updateStatus } from "../../../src/workspace/update/updateStore";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const UPDATE = { version: "2.0.0", currentVersion: "1.0.0", body: "- Faster", date: null };
const AVAILABLE = { status: "available", currentVersion: "1.0.0", update: UPDATE, message: null };

let shell: FakeShell | null;
let timers: Array<{ run: () => void; ms: number }>;
let stop: () => void;

function mountFlow() {
  const flow = createUpdateFlow({
    client,
    setTimer: (run, ms) => timers.push({ run, ms }),
    clearTimer: () => {},
    setRepeat: (run, ms) => timers.push({ run, ms }),
    clearRepeat: () => {},
    target: window,
  });
  stop = flow.mount();
  return flow;
}

const calls = (cmd: string) => shell!.calls.filter((call) => call.cmd === cmd);
const status = (record: Record<string, unknown>) => shell!.emit("zuvi://desktop-update", { version: null, downloaded: null, total: null, message: null, pending: false, ...record });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const card = (flow: ReturnType<typeof createUpdateFlow>) => {
  const { visible, tone, title, message, primaryLabel, secondaryLabel } = flow.card();
  return visible ? { tone, title, message, primaryLabel, secondaryLabel } : null;
};

beforeEach(() => {
  localStorage.clear();
  resetUpdateStore();
  timers = [];
  shell = installFakeShell({
    desktop_update_status: { status: "idle", pending: false },
    desktop_check_update: AVAILABLE,
    desktop_download_update: null,
    desktop_install_update: null,
    desktop_cancel_update: null,
  });
});
afterEach(() => {
  stop?.();
  shell?.remove();
});

describe("automatic checks", () => {
  it("run after 1800 ms and every 10 minutes, fill the store and show no card", async () => {
    const flow = mountFlow();
    await settle();
    expect(timers.map((timer) => timer.ms)).toEqual([FIRST_CHECK_DELAY_MS]);
    timers[0]!.run();
    await settle();
    expect(timers.map((timer) => timer.ms)).toEqual([FIRST_CHECK_DELAY_MS, 600_000]);
    expect(availableUpdate()?.version).toBe("2.0.0");
    expect(calls("desktop_download_update")).toEqual([]);
    expect(card(flow)).toBeNull();
  });

  it("with auto-download on download silently: no progress card and no finished card", async () => {
    localStorage.setItem(AUTO_DOWNLOAD_KEY, "1");
    const flow = mountFlow();
    await settle();
    timers[0]!.run();
    await settle();
    expect(calls("desktop_download_update").map((call) => call.args)).toEqual([{ version: "2.0.0" }]);
    status({ status: "downloading", version: "2.0.0", downloaded: 10, total: 40 });
    expect(updateProgressPercent()).toBe(25);
    status({ status: "readyToInstall", version: "2.0.0", pending: true });
    expect(card(flow)).toBeNull();
    expect([updateStatus().status, updateBusy()]).toEqual(["readyToInstall", false]);
  });
});

describe("status events and buttons", () => {
  it("an error that kept its download offers installing again and stays ready to install", async () => {
    const flow = mountFlow();
    await settle();
    status({ status: "error", version: "2.0.0", message: "swap failed: EACCES", pending: true });
    expect(card(flow)).toEqual({ tone: "error", title: "安装失败，已保留更新包", message: "没有足够权限安装更新，请重新打开 Zuvi 后再试。", primaryLabel: "重试安装", secondaryLabel: "稍后" });
    expect(updateStatus().status).toBe("readyToInstall");
    await flow.primary();
    expect(calls("desktop_install_update")).toHaveLength(1);
    expect(card(flow)?.title).toBe("正在安装更新");
  });

  it("a retried download shows its progress and its end on the card", async () => {
    const flow = mountFlow();
    await settle();
    status({ status: "error", version: "2.0.0", message: "connection reset", pending: false });
    expect(card(flow)?.primaryLabel).toBe("重试下载");
    await flow.primary();
    expect(calls("desktop_download_update").map((call) => call.args)).toEqual([{ version: "2.0.0" }]);
    status({ status: "downloading", version: "2.0.0", downloaded: 512, total: 1024 });
    expect(card(flow)).toMatchObject({ title: "正在下载 2.0.0", message: "已下载 50%", secondaryLabel: "取消" });
    status({ status: "readyToInstall", version: "2.0.0", pending: true });
    expect(card(flow)).toMatchObject({ tone: "success", title: "更新已下载", primaryLabel: "安装更新" });
  });

  it("cancels a running download from the card and reports a failed cancel", async () => {
    const flow = mountFlow();
    await settle();
    status({ status: "downloading", downloaded: 3_250_000, total: null });
    expect(card(flow)?.message).toBe("已下载 3.1 MB");
    await flow.secondary();
    expect(calls("desktop_cancel_update")).toHaveLength(1);
    expect(card(flow)?.title).toBe("已取消更新");
    status({ status: "downloading", downloaded: 1, total: 2 });
    shell!.remove();
    shell = installFakeShell({ desktop_cancel_update: new Error("no download to cancel") });
    await flow.secondary();
    expect(card(flow)).toMatchObject({ tone: "error", title: "取消更新失败", message: "no download to cancel" });
    expect(diagnosticEvents().at(-1)).toMatchObject({ level: "warn", service: "updater" });
  });

  it("a manual check lists the update, and skipping remembers its version", async () => {
    const flow = mountFlow();
    await settle();
    window.dispatchEvent(new CustomEvent(client.UPDATE_WINDOW_EVENTS.check, { detail: { manual: true } }));
    expect(card(flow)?.title).toBe("正在检查更新");
    await settle();
    expect(flow.card()).toMatchObject({ title: "发现新版本 2.0.0", message: "当前版本 1.0.0，可立即下载并安装。", details: "更新说明：Faster", skipLabel: "跳过此版本" });
    flow.skip();
    expect([localStorage.getItem(SKIPPED_VERSION_KEY), availableUpdate(), card(flow)]).toEqual(["2.0.0", null, null]);
  });

  it("a failed install ends busy so the card can retry", async () => {
    shell!.remove();
    shell = installFakeShell({ desktop_update_status: { status: "idle", pending: false }, desktop_install_update: new Error("Permission denied") });
    const flow = mountFlow();
    await settle();
    await flow.install();
    expect(card(flow)).toMatchObject({ title: "更新失败", primaryLabel: "重试" });
    expect(updateBusy()).toBe(false);
  });

  it("reads a running status once at mount", async () => {
    shell!.remove();
    shell = installFakeShell({ desktop_update_status: { status: "downloading", version: "2.0.0", downloaded: 0, total: 100, pending: false } });
    const flow = mountFlow();
    await settle();
    await settle();
    expect(card(flow)?.message).toBe("已下载 0%");
    expect(updateBusy()).toBe(true);
  });
});

describe("outside the shell", () => {
  it("answers the check as unsupported and refuses the actions", async () => {
    shell!.remove();
    shell = null;
    expect(await client.checkDesktopUpdate()).toEqual({ status: "disabled", message: "当前运行环境不支持桌面端更新。" });
    expect(await client.desktopUpdateStatus()).toEqual({ status: "idle", pending: false });
    await expect(client.installDesktopUpdate()).rejects.toThrow("当前运行环境不支持桌面端更新。");
    const flow = mountFlow();
    await flow.check(true);
    expect(card(flow)).toMatchObject({ tone: "muted", title: "暂不支持检查更新", message: "当前运行环境不支持桌面端更新。" });
  });

  it("a manual check that cannot reach the service says so", async () => {
    shell!.remove();
    shell = installFakeShell({ desktop_update_status: { status: "idle", pending: false }, desktop_check_update: new Error("检查更新失败：DNS lookup failed") });
    const flow = mountFlow();
    await flow.check(true);
    expect(card(flow)).toMatchObject({ tone: "error", title: "检查更新失败", message: "暂时无法连接更新服务，请检查网络后重试。" });
    expect(diagnosticEvents().at(-1)?.message).toContain("desktop updater check failed:");
  });
});
