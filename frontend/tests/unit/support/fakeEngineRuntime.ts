// A file's tests against the fake engine over HTTP: the fake started once, the window's runtime
// record pointing the engine client at it before each test (after a reset of the fake), and both
// taken away afterwards.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

const host = globalThis as unknown as { window?: unknown; __ZUVI_DESKTOP__?: { engineUrl?: string } };

export interface FakeEngineRuntime {
  readonly fakes: FakeServices;
  engineUrl(): string;
}

export function useFakeEngineRuntime(): FakeEngineRuntime {
  let fakes: FakeServices | undefined;
  beforeAll(async () => {
    fakes = await startFakeServices(["engine"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    host.window = globalThis;
    host.__ZUVI_DESKTOP__ = { engineUrl: fakes!.addresses.engine!.url };
    resetDesktopRuntimeForTests();
    await fakes!.control("engine", "reset", {});
  });
  afterEach(() => {
    delete host.__ZUVI_DESKTOP__;
    delete host.window;
  });
  return {
    get fakes() {
      return fakes!;
    },
    engineUrl: () => fakes!.addresses.engine!.url,
  };
}
