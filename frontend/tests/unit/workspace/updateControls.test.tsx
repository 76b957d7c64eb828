// @vitest-environment jsdom
// The about section's update controls: shown only in the shell; the checkbox keeps the
// auto-download key and switching it on asks for a download.
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { AutoDownloadUpdatesCheckbox, CheckForUpdatesButton } from "../../../src/workspace/update/UpdateControls";
import { UPDATE_WINDOW_EVENTS } from "../../../src/workspace/update/updateClient";
import { AUTO_DOWNLOAD_KEY } from "../../../src/workspace/update/updateStore";
import { installFakeShell } from "../support/fakeShell";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function heard(name: string): Array<unknown> {
  const seen: unknown[] = [];
  window.addEventListener(name, (event) => seen.push((event as CustomEvent).detail));
  return seen;
}

describe("update controls", () => {
  it("are absent outside the shell", () => {
    render(() => (
      <>
        <CheckForUpdatesButton />
        <AutoDownloadUpdatesCheckbox />
      </>
    ));
    expect(screen.queryByText("检查更新")).toBeNull();
    expect(screen.queryByText("自动下载更新")).toBeNull();
  });

  it("request a manual check, and keep the auto-download switch", () => {
    const shell = installFakeShell();
    try {
      localStorage.setItem(AUTO_DOWNLOAD_KEY, "garbage");
      const checks = heard(UPDATE_WINDOW_EVENTS.check);
      const downloads = heard(UPDATE_WINDOW_EVENTS.download);
      render(() => (
        <>
          <CheckForUpdatesButton />
          <AutoDownloadUpdatesCheckbox />
        </>
      ));
      fireEvent.click(screen.getByText("检查更新"));
      expect(checks).toEqual([{ manual: true }]);
      const box = screen.getByLabelText("自动下载更新") as HTMLInputElement;
      expect(box.checked).toBe(false);
      fireEvent.click(box);
      expect([localStorage.getItem(AUTO_DOWNLOAD_KEY), downloads.length]).toEqual(["1", 1]);
      fireEvent.click(box);
      expect([localStorage.getItem(AUTO_DOWNLOAD_KEY), downloads.length]).toEqual(["0", 1]);
    } finally {
      shell.remove();
    }
  });
});
