// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import { FileLinkMenu } from "../../../src/conversation/links/FileLinkMenu";
import { fileLinkMenuItems, showFileLinkMenu } from "../../../src/conversation/links/fileLinkMenu";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const menuLabels = () => screen.queryAllByRole("menuitem").map((item) => item.textContent);

describe("file link menu", () => {
  it.each([
    [true, true, ["open", "defaultApp", "reveal", "saveAs", "copyFile", "copyPath"]],
    [true, false, ["open", "defaultApp", "reveal", "copyPath"]],
    [false, true, ["open", "copyPath"]],
    [false, false, ["open", "copyPath"]],
  ])("local %s, desktop %s offers %j", (local, desktop, items) => {
    expect(fileLinkMenuItems(local, desktop)).toEqual(items);
  });

  describe("in a window", () => {
    let shell: FakeShell | undefined;
    const openExternalTarget = vi.fn();
    beforeEach(() => {
      resetToastsForTests();
      resetDesktopRuntimeForTests();
      openExternalTarget.mockReset();
      window.__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:23478", engineUrl: "http://localhost:5231" };
    });
    afterEach(() => {
      cleanup();
      shell?.remove();
      shell = undefined;
      delete window.__ZUVI_DESKTOP__;
    });

    it("opens at the event's point, ignores unusable requests and closes on a pick", async () => {
      render(() => <FileLinkMenu openExternalTarget={openExternalTarget} />);
      window.dispatchEvent(new CustomEvent("zuvi:file-link-menu", { detail: { path: "", x: 1, y: 2 } }));
      window.dispatchEvent(new CustomEvent("zuvi:file-link-menu", { detail: { path: "a.txt", x: Number.NaN, y: 2 } }));
      expect(screen.queryByRole("menu")).toBeNull();

      showFileLinkMenu("/srv/a.txt", 40, 60, 3);
      const menu = await screen.findByRole("menu", { name: "文件操作" });
      expect([menu.style.left, menu.style.top]).toEqual(["40px", "60px"]);
      expect(document.activeElement?.textContent).toBe("打开");
      expect(menuLabels()).toEqual(["打开", "用默认程序打开", "打开所在文件夹", "复制路径"]);

      openExternalTarget.mockResolvedValue({ ok: false, error: "gone", code: "not_found" });
      fireEvent.click(screen.getByRole("menuitem", { name: "打开所在文件夹" }));
      expect(screen.queryByRole("menu")).toBeNull();
      await waitFor(() => expect(toastList().map((t) => [t.level, t.text])).toEqual([["warning", "找不到文件：/srv/a.txt"]]));
      expect(openExternalTarget).toHaveBeenCalledWith("reveal", "/srv/a.txt");

      window.__ZUVI_DESKTOP__ = { daemonUrl: "http://127.0.0.1:23478", engineUrl: "http://10.0.0.7:5231" };
      showFileLinkMenu("/srv/a.txt", 40, 60);
      await waitFor(() => expect(menuLabels()).toEqual(["打开", "复制路径"]));
      fireEvent.keyDown(document, { key: "Escape" });
      expect(screen.queryByRole("menu")).toBeNull();

      // Kept 8 px inside the window; a press outside closes it.
      showFileLinkMenu("/srv/a.txt", 5000, 5000);
      const clamped = await screen.findByRole("menu");
      expect(clamped.style.left).toBe(`${window.innerWidth - 8 - clamped.getBoundingClientRect().width}px`);
      fireEvent.pointerDown(document.body);
      expect(screen.queryByRole("menu")).toBeNull();
    });

    it("reports file action failures: not found as a warning, anything else with its text", async () => {
      shell = installFakeShell({
        desktop_fs_dialog: "/home/u/Desktop/a.txt",
        desktop_fs_copy_file: new Error("not_found: /srv/a.txt"),
        desktop_clipboard_write_files: new Error("写入剪贴板失败: no display"),
      });
      render(() => <FileLinkMenu openExternalTarget={openExternalTarget} />);
      for (const label of ["另存为…", "复制文件"]) {
        showFileLinkMenu("/srv/a.txt", 5, 5);
        fireEvent.click(await screen.findByRole("menuitem", { name: label }));
      }
      // The two actions run side by side; their toasts come in either order.
      await waitFor(() =>
        expect(toastList().map((t) => [t.level, t.text]).sort()).toEqual([
          ["error", "操作失败：写入剪贴板失败: no display"],
          ["warning", "找不到文件：/srv/a.txt"],
        ]),
      );
      expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual(expect.arrayContaining([
        ["desktop_fs_dialog", { mode: "save-file", defaultPath: "a.txt" }],
        ["desktop_fs_copy_file", { src: "/srv/a.txt", dest: "/home/u/Desktop/a.txt" }],
        ["desktop_clipboard_write_files", { paths: ["/srv/a.txt"] }],
      ]));
    });

    it("asks before a runnable file opens in its default app", async () => {
      render(() => <FileLinkMenu openExternalTarget={openExternalTarget} />);
      showFileLinkMenu("/home/u/Downloads/tool.AppImage", 5, 5);
      fireEvent.click(await screen.findByRole("menuitem", { name: "用默认程序打开" }));
      const question = await screen.findByRole("dialog", { name: "打开可执行文件？" });
      expect(question.textContent).toContain("/home/u/Downloads/tool.AppImage");
      fireEvent.click(screen.getByRole("button", { name: "取消" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      expect(openExternalTarget).not.toHaveBeenCalled();

      openExternalTarget.mockResolvedValue({ ok: true });
      showFileLinkMenu("/home/u/Downloads/tool.AppImage", 5, 5);
      fireEvent.click(await screen.findByRole("menuitem", { name: "用默认程序打开" }));
      fireEvent.click(await screen.findByRole("button", { name: "仍然打开" }));
      await waitFor(() => expect(openExternalTarget).toHaveBeenCalledWith("default-app", "/home/u/Downloads/tool.AppImage"));
      expect(toastList()).toEqual([]);
    });
  });
});
