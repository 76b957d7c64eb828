// The fake engine for the composer aids' tests: started once per file, reset before each test,
// and adopted as the engine the client's agentApi talks to.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { adoptEnginePort, resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

export function useFakeEngine(): { fakes: () => FakeServices; aids: (body: unknown) => Promise<unknown> } {
  let fakes: FakeServices;
  beforeAll(async () => {
    fakes = await startFakeServices(["engine"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    await fakes.control("engine", "reset", {});
    resetDesktopRuntimeForTests();
    adoptEnginePort(Number(new URL(fakes.addresses.engine!.url).port));
    localStorage.clear();
  });
  return { fakes: () => fakes, aids: (body) => fakes.control("engine", "prompt-aids", body) };
}
