// @vitest-environment jsdom
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { askForDockedApp, PermissionPrompt } from "../../../src/apps/stage/PermissionPrompt";
import { decidePermission, expectOwnMediaRequest, OWN_REQUEST_WINDOW_MS, resetPermissionRequestsForTests, setPermissionAsker } from "../../../src/foundation/bridge/permissionRequests";
import { framePool, resetFramePoolForTests } from "../../../src/apps/frames/framePool";

afterEach(() => {
  resetPermissionRequestsForTests();
  resetFramePoolForTests();
  document.body.innerHTML = "";
});

describe("the page's answer to the shell's permission requests", () => {
  it("grants the page's own announced request once, without asking, and nothing else without an asker", async () => {
    const asked: string[] = [];
    expectOwnMediaRequest("microphone", 1000);
    expect(await decidePermission("camera", 1000)).toBe(false);
    expect(await decidePermission("microphone", 1000 + OWN_REQUEST_WINDOW_MS)).toBe(true);
    // Used up: the next microphone request is the asker's.
    setPermissionAsker(async (kind) => (asked.push(kind), false));
    expect(await decidePermission("microphone", 1000)).toBe(false);
    // An announcement past its window grants nothing; an unknown kind is never asked about.
    expectOwnMediaRequest("microphone", 0);
    expect(await decidePermission("microphone", OWN_REQUEST_WINDOW_MS + 1)).toBe(false);
    expect(await decidePermission("geolocation", 0)).toBe(false);
    expect(asked).toEqual(["microphone", "microphone"]);
  });

  it("asks the user naming the app on show; Escape denies, Allow grants", async () => {
    const host = document.body.appendChild(document.createElement("div"));
    framePool().dockFrame({ manifest: { id: "notes", name: "笔记", ui: { entry: "index.html" } }, status: "foreground" }, host);
    render(() => <PermissionPrompt />);
    setPermissionAsker(askForDockedApp);

    const first = decidePermission("microphone");
    await screen.findByText("「笔记」请求使用麦克风。");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(await first).toBe(false);

    const second = decidePermission("camera");
    await screen.findByText("「笔记」请求使用摄像头。");
    fireEvent.click(screen.getByRole("button", { name: "允许" }));
    expect(await second).toBe(true);
    expect(screen.queryByTestId("permission-prompt")).toBeNull();
  });
});
