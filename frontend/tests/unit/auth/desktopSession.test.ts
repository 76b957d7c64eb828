// @vitest-environment jsdom
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { authClient, sessionTokens } from "../../../src/foundation/auth/authClient";
import { desktopSessionToken, resetDesktopSessionForTests } from "../../../src/foundation/auth/desktopSession";
import { resetGatewayForTests } from "../../../src/foundation/cloud/gateway";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { installFakeShell } from "../support/fakeShell";

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["daemon"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  await fakes.control("daemon", "reset", {});
  resetDesktopRuntimeForTests();
  invalidateDaemonLocalToken();
  resetGatewayForTests();
  resetDesktopSessionForTests();
  localStorage.clear();
  installFakeShell({
    desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url },
    desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
  });
});

const storedValues = () => Object.keys(localStorage).map((key) => localStorage.getItem(key) ?? "");

describe("desktop session token", () => {
  it("keeps the hand-back tokens out of local storage and restores the session from the daemon backup", async () => {
    history.replaceState(null, "", "/index.html?zuvi_session=S-1&x=1#access_token=A-1&expires_in=3600");
    const handBack = authClient.consumeDesktopAuthFromLocation(window.location);
    expect(handBack).toEqual({ sessionToken: "S-1", accessToken: "A-1", expiresIn: 3600 });
    sessionTokens.set(handBack!.accessToken, handBack!.expiresIn);
    await fakes.requestsSeen("daemon", "PUT", "/auth/desktop-session");
    expect(`${location.pathname}${location.search}${location.hash}`).toBe("/index.html?x=1");
    expect(storedValues().some((value) => value.includes("S-1") || value.includes("A-1"))).toBe(false);
    sessionTokens.clear();

    resetDesktopSessionForTests(); // a new page: memory is gone, the daemon still holds the backup
    expect(await authClient.restoreDesktopSession()).toBe(true);
    expect(desktopSessionToken()).toBe("S-1");
  });

  it("moves a copy an older version stored into memory once and deletes it", async () => {
    localStorage.setItem("zuvi:desktop-session", "OLD-1");
    expect(await authClient.restoreDesktopSession()).toBe(true);
    expect(localStorage.getItem("zuvi:desktop-session")).toBeNull();
    const puts = await fakes.requestsSeen("daemon", "PUT", "/auth/desktop-session");
    expect(puts.map((r) => r.body)).toEqual([{ sessionToken: "OLD-1" }]);
  });

  it("forgets the session on logout, locally and in the daemon", async () => {
    authClient.initDesktopSession("S-2");
    await fakes.control("daemon", "config", { loggedIn: true });
    await authClient.logout();
    await fakes.requestsSeen("daemon", "DELETE", "/auth/desktop-session");
    expect(desktopSessionToken()).toBeNull();
    expect(await authClient.restoreDesktopSession()).toBe(false);
  });
});
