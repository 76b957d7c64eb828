// @vitest-environment jsdom
// The storage section against the fake daemon: a failed move's choices, the destination check,
// both status forms, and per-app cleanup with its typed confirmation and refused ids.
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../../src/foundation/daemon";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
import { StorageSection } from "../../../../src/workspace/settings/storage/StorageSection";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../../support/fakeShell";

// Each wait spans engine or daemon round trips, which take longer on a loaded machine.
configure({ asyncUtilTimeout: 5000 });

let fakes: FakeServices;
let shell: FakeShell | undefined;

beforeAll(async () => {
  fakes = await startFakeServices(["daemon"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  await fakes.control("daemon", "reset", {});
  shell = installFakeShell({
    desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url },
    desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
  });
});
afterEach(() => {
  cleanup();
  resetToastsForTests();
  shell?.remove();
});

const posts = async (prefix: string) =>
  (await fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path.startsWith(prefix)).map((r) => ({ path: r.path, body: r.body }));
const action = (name: string) => document.querySelector(`[data-storage-action="${name}"]`) as HTMLButtonElement | null;
const toastShown = (text: string) => waitFor(() => expect(toastList().map((toast) => toast.text)).toContain(text));

// Several engine or daemon round trips per test: room for a loaded machine.
describe("storage section", { timeout: 30_000 }, () => {
  it("offers only discarding a move that failed for lack of space, and discarding clears it", async () => {
    await fakes.control("daemon", "storage", { move: { phase: "failed", error: "insufficient_disk_space" } });
    render(() => <StorageSection />);
    await screen.findByText("目标磁盘空间不足");
    expect(action("resume")).toBeNull();
    expect(action("discard")?.textContent).toBe("放弃任务");
    fireEvent.click(action("discard")!);
    await toastShown("迁移任务已取消");
    await waitFor(() => expect(document.querySelector("[data-storage-move]")).toBeNull());
    expect(await posts("/storage/")).toEqual([{ path: "/storage/cancel", body: {} }]);
  });

  it("resumes a cancelled move", async () => {
    await fakes.control("daemon", "storage", { move: { phase: "cancelled" }, plan: [] });
    render(() => <StorageSection />);
    await waitFor(() => expect(action("resume")).not.toBeNull());
    fireEvent.click(action("resume")!);
    await toastShown("迁移已继续");
    await waitFor(() => expect(document.querySelector('[data-storage-move="moving"]')).not.toBeNull());
  });

  it("checks the destination before asking, reads the older status form and an unknown free space", async () => {
    await fakes.control("daemon", "storage", { legacy: true, statsFail: true });
    render(() => <StorageSection />);
    await screen.findByText("/home/u/.zuvi/data");
    expect(document.querySelector("[data-storage-free]")?.textContent).toBe("—");
    const field = screen.getByLabelText("迁移到新目录") as HTMLInputElement;
    for (const [text, warning] of [
      ["/home/u/.zuvi/data/", "目标目录与当前目录相同"],
      ["data", "目标目录必须是绝对路径"],
    ]) {
      fireEvent.input(field, { target: { value: text } });
      fireEvent.click(action("start")!);
      await toastShown(warning!);
      expect(action("confirm")).toBeNull();
    }
    fireEvent.input(field, { target: { value: " /mnt/data " } });
    fireEvent.click(action("start")!);
    fireEvent.click(action("confirm")!);
    await waitFor(async () => expect(await posts("/storage/")).toEqual([{ path: "/storage/move", body: { destination: "/mnt/data" } }]));
    await waitFor(() => expect(document.querySelector('[data-storage-move="moving"]')).not.toBeNull());
  });

  it("purges only once the full id is typed", async () => {
    render(() => <StorageSection />);
    await screen.findByText("/home/u/.zuvi/data");
    fireEvent.click(document.querySelector("[data-storage-advanced-toggle]")!);
    await screen.findByText("演示应用 (demo.app)");
    const typed = screen.getByLabelText("输入应用 ID") as HTMLInputElement;
    expect(action("purge")!.disabled).toBe(true);
    fireEvent.input(typed, { target: { value: "demo" } });
    expect(action("purge")!.disabled).toBe(true);
    fireEvent.input(typed, { target: { value: "demo.app" } });
    expect(action("purge")!.disabled).toBe(false);
    fireEvent.click(action("purge")!);
    await toastShown("应用数据已清除");
    // One action at a time: the next waits for the status reload after the last.
    await waitFor(() => expect(action("clear-cache")!.disabled).toBe(false));
    fireEvent.click(action("clear-cache")!);
    await toastShown("缓存已清除");
    expect(await posts("/storage/")).toEqual([
      { path: "/storage/data/demo.app/purge", body: {} },
      { path: "/storage/cache/demo.app/clear", body: {} },
    ]);
  });

  it("sends nothing for an app id that could reach another path, and shows a refusal's text", async () => {
    await fakes.control("daemon", "storage", { apps: [{ manifest: { id: "a/../b", name: "坏应用" } }, { manifest: { id: "kept" } }], refusePurge: ["kept"] });
    render(() => <StorageSection />);
    fireEvent.click(document.querySelector("[data-storage-advanced-toggle]")!);
    await screen.findByText("坏应用 (a/../b)");
    fireEvent.input(screen.getByLabelText("输入应用 ID"), { target: { value: "a/../b" } });
    fireEvent.click(action("purge")!);
    fireEvent.click(action("clear-cache")!);
    await toastShown("应用 ID 无效");
    expect(await posts("/storage/")).toEqual([]);

    fireEvent.click(screen.getByText("坏应用 (a/../b)"));
    fireEvent.click(await screen.findByRole("option", { name: "kept (kept)" }));
    fireEvent.input(screen.getByLabelText("输入应用 ID"), { target: { value: "kept" } });
    fireEvent.click(action("purge")!);
    await toastShown("请先卸载该应用再清除数据");
  });
});
