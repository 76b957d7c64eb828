// The fake daemon for tests that reach it through daemonFetch: started once per file, named by
// a fake shell and reset before each test.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { invalidateDaemonLocalToken } from "../../../src/foundation/daemon";
import { startFakeServices, type FakeServices, type LoggedRequest } from "../../support/fakeServices";
import { installFakeShell, type FakeShell } from "./fakeShell";

// The code under test reads `window`; in Node the global object stands in for it.
const host = globalThis as unknown as { window?: unknown };

export function useFakeDaemon(): { fakes: () => FakeServices; daemonLog: () => Promise<LoggedRequest[]> } {
  let fakes: FakeServices;
  let shell: FakeShell | undefined;
  beforeAll(async () => {
    fakes = await startFakeServices(["daemon"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    host.window ??= globalThis;
    resetDesktopRuntimeForTests();
    invalidateDaemonLocalToken();
    await fakes.control("daemon", "reset", {});
    const daemon = fakes.addresses.daemon!;
    shell = installFakeShell({ desktop_runtime_info: { daemonUrl: daemon.url }, desktop_daemon_local_token: daemon.localToken });
  });
  afterEach(() => {
    shell?.remove();
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  });
  return {
    fakes: () => fakes,
    daemonLog: async () => (await fakes.requests("daemon")).filter((request) => request.method !== "OPTIONS"),
  };
}
