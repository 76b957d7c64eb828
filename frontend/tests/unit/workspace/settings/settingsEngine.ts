// What the settings sections' tests share: one fake engine for the file with the foundation
// services wired to it, and before each case cleared storage, a fresh settings store and a reset
// engine. The answer stands for the running fakes from the file's first case on.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { wireFoundationServices } from "../../../../src/app/services";
import { resetSettingsStoreForTests } from "../../../../src/foundation/settings/store";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";

export function useSettingsEngine(): FakeServices {
  let started: FakeServices | undefined;
  beforeAll(async () => {
    started = await startFakeServices(["engine"]);
    window.__ZUVI_DESKTOP__ = { engineUrl: started.addresses.engine!.url };
    wireFoundationServices();
  });
  afterAll(() => started?.stop());
  beforeEach(async () => {
    localStorage.clear();
    resetSettingsStoreForTests();
    await started!.control("engine", "reset", {});
  });
  return new Proxy({} as FakeServices, {
    get(_, key) {
      if (!started) throw new Error("the fake engine starts with the file's first case");
      const value = Reflect.get(started, key);
      return typeof value === "function" ? value.bind(started) : value;
    },
  });
}
