// @vitest-environment jsdom
// The store through the engine client against the fake engine process: the engine keeps the whole object, so two
// overlapping read-merge-write batches must not drop either change.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { wireFoundationServices } from "../../../src/app/services";
import { getSetting, putSetting, resetSettingsStoreForTests, setToolGroupStyle } from "../../../src/foundation/settings/store";

let fakes: FakeServices;
const engineSettings = async () => (await fetch(`${fakes.addresses.engine!.url}/agent/settings`)).json();

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
  window.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  wireFoundationServices();
});
afterAll(() => fakes?.stop());

beforeEach(() => {
  localStorage.clear();
  resetSettingsStoreForTests();
});

describe("settings over HTTP", () => {
  it("keeps both of two concurrent changes in the engine", async () => {
    await Promise.all([putSetting("display.theme", "paper"), putSetting("display.language", "en")]);
    expect(await engineSettings()).toMatchObject({ display: { theme: "paper", language: "en" } });
    expect(getSetting("display")).toEqual({ theme: "paper", language: "en" });
  });

  it("turns an engine error into a local-only change", async () => {
    await fakes.control("engine", "script", { method: "PUT", path: "/agent/settings", status: 500, body: { error: "boom" }, times: 1 });
    const warn = console.warn;
    console.warn = () => {};
    try {
      await putSetting("display.theme", "dawn");
    } finally {
      console.warn = warn;
    }
    expect(getSetting("display.theme")).toBe("dawn");
    expect((await engineSettings()).display?.theme).not.toBe("dawn");
  });

  it("takes the engine's answer to a tool-group style as the store", async () => {
    await setToolGroupStyle("compact");
    expect(getSetting("display.toolGroupStyle")).toBe("compact");
    expect((await engineSettings()).display.toolGroupStyle).toBe("compact");
  });
});
