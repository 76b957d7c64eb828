// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import type { WorkspacePermissionNotice } from "../../../src/conversation/seams";
import { FULL_DISK_ACCESS_SETTINGS, WorkspacePermissionDialog } from "../../../src/conversation/workspacePaths/WorkspacePermissionDialog";
import { installFakeShell } from "../support/fakeShell";

function storeWith(notice: WorkspacePermissionNotice, switchWorkspace: (path: string) => Promise<void>) {
  const [current, setCurrent] = createSignal<WorkspacePermissionNotice | null>(notice);
  return {
    permissionNotice: current,
    clearPermissionNotice: vi.fn(() => setCurrent(null)),
    switchWorkspace: vi.fn(switchWorkspace),
  };
}

describe("WorkspacePermissionDialog", () => {
  beforeEach(resetToastsForTests);
  afterEach(cleanup);

  it("offers the settings button on macOS only, and the move only with a relocation path", async () => {
    const shell = installFakeShell({ desktop_open_url: null });
    try {
      const store = storeWith({ message: "EPERM", relocatePath: "/Users/u/zuvi-workspace" }, async () => {});
      render(() => <WorkspacePermissionDialog store={store} platform="macos" />);
      expect(screen.getByRole("alertdialog", { name: "需要完全磁盘访问权限" })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "打开系统设置" }));
      await waitFor(() => expect(shell.calls).toEqual([{ cmd: "desktop_open_url", args: { url: FULL_DISK_ACCESS_SETTINGS } }]));
      cleanup();

      const plain = storeWith({ message: "EPERM" }, async () => {});
      render(() => <WorkspacePermissionDialog store={plain} platform="linux" />);
      expect(screen.queryByRole("button", { name: "打开系统设置" })).toBeNull();
      expect(screen.queryByRole("button", { name: "迁到 ~/zuvi-workspace" })).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "知道了" }));
      expect(screen.queryByRole("alertdialog")).toBeNull();
    } finally {
      shell.remove();
    }
  });

  it("moves the workspace: cleared with a success toast, or kept with the failure's message", async () => {
    const failing = storeWith({ message: "EPERM", relocatePath: "/home/u/zuvi-workspace" }, async () => {
      throw new Error("目录不存在或不是文件夹");
    });
    render(() => <WorkspacePermissionDialog store={failing} platform="linux" />);
    fireEvent.click(screen.getByRole("button", { name: "迁到 ~/zuvi-workspace" }));
    await waitFor(() => expect(toastList().map((t) => [t.level, t.text])).toEqual([["error", "迁移工作区失败：目录不存在或不是文件夹"]]));
    expect(failing.clearPermissionNotice).not.toHaveBeenCalled();
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    cleanup();

    const working = storeWith({ message: "EPERM", relocatePath: "/home/u/zuvi-workspace" }, async () => {});
    render(() => <WorkspacePermissionDialog store={working} platform="linux" />);
    fireEvent.click(screen.getByRole("button", { name: "迁到 ~/zuvi-workspace" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(working.switchWorkspace).toHaveBeenCalledWith("/home/u/zuvi-workspace");
    expect(toastList().at(-1)).toMatchObject({ level: "success", text: "工作区已切换" });
  });
});
