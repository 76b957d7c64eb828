// @vitest-environment jsdom
// The settings page against the fake engine: the address picks the section, choosing one replaces
// the address, and the tools and permissions sections write what the engine should keep.
import { Route, Router } from "@solidjs/router";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { wireFoundationServices } from "../../../../src/app/services";
import { resetSettingsStoreForTests } from "../../../../src/foundation/settings/store";
import { SettingsPage } from "../../../../src/workspace/settings/SettingsPage";
import { activeSettingsSection } from "../../../../src/workspace/settings/sectionTable";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";

let fakes: FakeServices;
const engineUrl = () => fakes.addresses.engine!.url;

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
  window.__ZUVI_DESKTOP__ = { engineUrl: engineUrl() };
  wireFoundationServices();
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  localStorage.clear();
  resetSettingsStoreForTests();
  await fakes.control("engine", "reset", {});
  seeded = 0;
});
afterEach(() => cleanup());

async function storeInEngine(settings: Record<string, unknown>): Promise<void> {
  await fetch(`${engineUrl()}/agent/settings`, { method: "PUT", headers: { "content-type": "application/json" }, body: JSON.stringify(settings) });
  seeded = (await allPuts()).length;
}
// The writes of the page, after the ones that seeded the engine.
let seeded = 0;
const allPuts = async () => (await fakes.requests("engine")).filter((r) => r.method === "PUT" && r.path === "/agent/settings").map((r) => r.body as Record<string, any>);
const settingsPuts = async () => (await allPuts()).slice(seeded);

function openAt(path: string) {
  history.replaceState(null, "", `/agent${path}`);
  return render(() => (
    <Router base="/agent">
      <Route path="/settings/:section?" component={(props) => <SettingsPage path={props.location.pathname} />} />
    </Router>
  ));
}

describe("settings page", () => {
  it("shows the section the address names and replaces the address on a choice", async () => {
    openAt("/settings/directConnect");
    await waitFor(() => expect(activeSettingsSection()).toBe("mobile"));
    expect(screen.getByText("移动端", { selector: "[data-settings-nav]" }).getAttribute("aria-current")).toBe("page");
    const length = history.length;
    fireEvent.click(screen.getByText("显示", { selector: "[data-settings-nav]" }));
    await waitFor(() => expect(location.pathname).toBe("/agent/settings/display"));
    expect(history.length).toBe(length);
    expect(activeSettingsSection()).toBe("display");
  });
});

describe("tools section", () => {
  it("writes only departures from the defaults, and drops the old checkpoint key", async () => {
    await storeInEngine({ agent: { tools: { rewind: true } } });
    const { container } = openAt("/settings/tools");
    const control = (id: string) => container.querySelector(`[data-tool-switch="${id}"]`) as HTMLElement;
    await waitFor(() => expect(control("checkpoint")?.getAttribute("aria-checked")).toBe("true"));
    expect(container.querySelector('[data-tool-switch="find"]')?.closest("[data-settings-row]")?.textContent).toContain("Zuvi 默认关闭（官方默认自动）");

    fireEvent.click(control("checkpoint"));
    await waitFor(async () => expect((await settingsPuts()).length).toBe(1));
    await waitFor(() => expect(control("checkpoint").getAttribute("aria-checked")).toBe("false"));
    fireEvent.click(control("checkpoint"));
    await waitFor(async () => expect((await settingsPuts()).length).toBe(2));
    fireEvent.click(control("bash"));
    await waitFor(async () => expect((await settingsPuts()).length).toBe(3));
    const bodies = await settingsPuts();
    expect(bodies.map((body) => body.agent?.tools)).toEqual([{ checkpoint: false }, undefined, { bash: false }]);
  });

  it("shows a stored automatic find and removes the key when it is switched off", async () => {
    await storeInEngine({ agent: { tools: { find: "auto", bash: false } } });
    const { container } = openAt("/settings/tools");
    await waitFor(() => expect(container.querySelector('[data-tool-switch="find"] [aria-pressed="true"]')?.textContent).toBe("自动"));
    fireEvent.click(container.querySelector('[data-tool-switch="find"] [data-value="off"]')!);
    await waitFor(async () => expect((await settingsPuts()).map((body) => body.agent?.tools)).toEqual([{ bash: false }]));
  });
});

describe("permissions section", () => {
  const rules = [
    { tool: "bash", cmdPattern: "git *", decision: "allow", source: "always" },
    { tool: "write", pathPattern: "src/**", decision: "ask", source: "manual" },
    { tool: "bash", decision: "deny" },
  ];

  it("reads an unknown mode as all-automatic without writing it back, and deletes a rule in place", async () => {
    await storeInEngine({ permissions: { mode: "ask", rules } });
    const { container } = openAt("/settings/permissions");
    await waitFor(() => expect(container.querySelector('[data-permission-mode="yolo"]')?.getAttribute("aria-pressed")).toBe("true"));
    expect(container.querySelector('[data-permission-mode="yolo"]')?.textContent).toContain("全部自动");
    const row = (index: number) => container.querySelector(`[data-permission-rule="${index}"]`)!;
    // The mode and the rules table are drawn from one load but need not land in one frame.
    await waitFor(() => expect(container.querySelectorAll("[data-permission-rule]").length).toBe(3));
    expect([row(0).textContent, row(1).textContent, row(2).textContent]).toEqual([
      expect.stringMatching(/git \*.*允许.*总是允许/),
      expect.stringMatching(/src\/\*\*.*询问.*手动/),
      expect.stringMatching(/—.*拒绝.*手动/),
    ]);
    expect(await settingsPuts()).toEqual([]);

    fireEvent.click(row(1).querySelector("button")!);
    await waitFor(async () => expect((await settingsPuts()).map((body) => body.permissions)).toEqual([{ mode: "ask", rules: [rules[0], rules[2]] }]));
    await waitFor(() => expect(container.querySelectorAll("[data-permission-rule]").length).toBe(2));
  });

  it("writes a chosen mode and the switches, and reports a failed write", async () => {
    const { container } = openAt("/settings/permissions");
    await waitFor(() => expect(container.querySelector('[data-permission-mode="write"]')).not.toBeNull());
    fireEvent.click(container.querySelector('[data-permission-mode="write"]')!);
    await waitFor(() => expect(container.querySelector('[data-permission-mode="write"]')?.getAttribute("aria-pressed")).toBe("true"));
    fireEvent.click(container.querySelector('[data-setting="permissions.dangerConfirm"]')!);
    await waitFor(async () => expect((await settingsPuts()).at(-1)?.permissions).toEqual({ mode: "write", dangerConfirm: false }));

    await fakes.control("engine", "script", { method: "PUT", path: "/agent/settings", status: 500, body: { error: "boom" }, times: 1 });
    const { toastList } = await import("../../../../src/foundation/ui/toast");
    fireEvent.click(container.querySelector('[data-setting="agent.autoRetry"]')!);
    await waitFor(() => expect(toastList().some((toast) => toast.level === "error")).toBe(true));
    expect(container.querySelector('[data-setting="agent.autoRetry"]')?.getAttribute("aria-checked")).toBe("true");
  });
});
