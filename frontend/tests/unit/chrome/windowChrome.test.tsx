// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { detectPlatform } from "../../../src/foundation/chrome/platform";
import { registerSidebarControl } from "../../../src/foundation/chrome/sidebarControl";
import { WindowChrome } from "../../../src/foundation/chrome/WindowChrome";
import { installFakeWindow, type FakeWindow } from "../support/fakeWindow";

const WINDOWS_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

function bodyClasses(): string[] {
  return [...document.body.classList].filter((name) => name.startsWith("zuvi-")).sort();
}

let fake: FakeWindow | undefined;

afterEach(() => {
  cleanup();
  fake?.remove();
  fake = undefined;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.history.replaceState(null, "", "/");
});

function mountOnWindows() {
  vi.spyOn(navigator, "platform", "get").mockReturnValue("Win32");
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(WINDOWS_UA);
  fake = installFakeWindow();
  return render(() => <WindowChrome />);
}

describe("window chrome", () => {
  it("renders nothing and marks nothing in a plain browser", () => {
    const view = render(() => <WindowChrome />);
    expect(view.container.innerHTML).toBe("");
    expect(bodyClasses()).toEqual([]);
  });

  it("on Windows draws the drag region, the toggle and three controls, and cleans up on unmount", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const view = mountOnWindows();
    expect(bodyClasses()).toEqual(["zuvi-frameless-window", "zuvi-window-active", "zuvi-window-platform-custom", "zuvi-window-platform-windows"]);
    expect(view.container.querySelector(".zuvi-window-chrome.zuvi-window-chrome--custom [data-zuvi-drag-region]")).not.toBeNull();
    const group = screen.getByRole("group", { name: "窗口控制" });
    expect([...group.querySelectorAll("button")].map((b) => b.getAttribute("aria-label"))).toEqual(["最小化", "最大化", "关闭"]);
    fireEvent.click(screen.getByRole("button", { name: "最小化" }));
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    await vi.waitFor(() => expect(fake?.actions).toEqual(["minimize", "close"]));
    fake?.fire("onBlur");
    expect(bodyClasses()).toContain("zuvi-window-inactive");
    await vi.waitFor(() => expect(fake?.listenerCount()).toBe(4));
    view.unmount();
    expect(bodyClasses()).toEqual([]);
    await vi.waitFor(() => expect(fake?.listenerCount()).toBe(0));
  });

  it("turns maximise into restore within the re-reads after a resize", async () => {
    mountOnWindows();
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "最大化" })).toBeTruthy());
    vi.useFakeTimers();
    fake!.fire("onResized");
    // The window reports maximised only after the first reads: a later re-read picks it up.
    await vi.advanceTimersByTimeAsync(100);
    fake!.state.maximized = true;
    await vi.advanceTimersByTimeAsync(600);
    expect(screen.getByRole("button", { name: "还原" })).toBeTruthy();
    expect(bodyClasses()).toContain("zuvi-window-expanded");
  });

  it("toggles the sidebar and names the toggle by its state", () => {
    let open = false;
    const toggle = vi.fn(() => (open = !open));
    mountOnWindows();
    const unregister = registerSidebarControl({ isOpen: () => open, toggle });
    const button = screen.getByRole("button", { name: "打开侧边栏" });
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(button.getAttribute("aria-controls")).toBe("zuvi-agent-sidebar");
    fireEvent.click(button);
    expect(toggle).toHaveBeenCalledTimes(1);
    unregister();
  });

  it("leaves a full-screen preview and opens the sidebar from the toggle", () => {
    let open = false;
    const unregister = registerSidebarControl({ isOpen: () => open, toggle: () => (open = !open) });
    const exits = vi.fn();
    window.addEventListener("zuvi:exit-preview-fullscreen", exits);
    mountOnWindows();
    document.body.classList.add("zuvi-preview-fullscreen");
    fireEvent.click(document.querySelector(".zuvi-window-chrome-agent-toggle") as HTMLElement);
    expect(exits).toHaveBeenCalledTimes(1);
    expect(open).toBe(true);
    document.body.classList.remove("zuvi-preview-fullscreen");
    window.removeEventListener("zuvi:exit-preview-fullscreen", exits);
    unregister();
  });

  it("has no sidebar toggle in the legacy shell", () => {
    window.history.replaceState(null, "", "/?shell=legacy");
    const view = mountOnWindows();
    expect(view.container.querySelector(".zuvi-window-chrome-agent-toggle")).toBeNull();
  });

  it.each([
    ["MacIntel", "Mozilla/5.0 (Macintosh)", "macos"],
    ["", "something darwin", "macos"],
    ["Win32", "", "windows"],
    ["Linux x86_64", "X11", "linux"],
    ["", "", "unknown"],
  ])("detects %j / %j as %s", (platform, ua, expected) => {
    expect(detectPlatform(platform, ua)).toBe(expected);
  });
});
