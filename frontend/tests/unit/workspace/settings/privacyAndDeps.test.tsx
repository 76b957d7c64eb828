// @vitest-environment jsdom
// The privacy section against the fake cloud (one save at a time, a failed save reloads), and the
// dependencies section against scripted store states.
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cloudTokens, sessionTokens } from "../../../../src/foundation/auth/authClient";
import { resetDesktopSessionForTests } from "../../../../src/foundation/auth/desktopSession";
import { resetDesktopRuntimeForTests } from "../../../../src/foundation/bridge";
import { resetGatewayForTests } from "../../../../src/foundation/cloud/gateway";
import { invalidateDaemonLocalToken } from "../../../../src/foundation/daemon";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
import { dependencyStoreSeam, type DependencyEntry } from "../../../../src/workspace/settings/sectionSeams";
import { DependenciesSection } from "../../../../src/workspace/settings/sections/DependenciesSection";
import { PrivacySection } from "../../../../src/workspace/settings/sections/PrivacySection";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";
import { installFakeShell, type FakeShell } from "../../support/fakeShell";

afterEach(() => {
  cleanup();
  resetToastsForTests();
});

describe("privacy section", () => {
  let fakes: FakeServices;
  let shell: FakeShell | undefined;
  beforeAll(async () => {
    fakes = await startFakeServices(["daemon", "cloud"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    resetDesktopRuntimeForTests();
    invalidateDaemonLocalToken();
    resetGatewayForTests();
    resetDesktopSessionForTests();
    sessionTokens.clear();
    cloudTokens.clearCloudAccessTokenCache();
    for (const service of ["daemon", "cloud"] as const) await fakes.control(service, "reset", {});
    await fakes.control("daemon", "config", { loggedIn: true });
    shell = installFakeShell({
      desktop_runtime_info: { daemonUrl: fakes.addresses.daemon!.url, accountBaseUrl: fakes.addresses.cloud!.accountBaseUrl },
      desktop_daemon_local_token: fakes.addresses.daemon!.localToken,
    });
  });
  afterEach(() => {
    shell?.remove();
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
  });

  const privacyPuts = async () => (await fakes.requests("cloud")).filter((r) => r.method === "PUT" && r.path === "/account/api/v1/user/privacy");
  const field = (container: HTMLElement, name: string) => container.querySelector(`[data-privacy-field="${name}"]`) as HTMLElement;

  it("sends one field at a time and ignores a change while a save runs", async () => {
    await fakes.control("cloud", "script", { method: "PUT", path: "/account/api/v1/user/privacy", delayMs: 400, body: { ok: true }, times: 1 });
    const { container } = render(() => <PrivacySection />);
    await waitFor(() => expect(field(container, "is_private")).not.toBeNull());
    expect(field(container, "searchable_zuvi_id").getAttribute("aria-checked")).toBe("true");

    fireEvent.click(field(container, "is_private"));
    expect(field(container, "is_private").getAttribute("aria-checked")).toBe("true");
    expect((field(container, "searchable_phone") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(field(container, "searchable_phone"));
    await waitFor(() => expect((field(container, "searchable_phone") as HTMLButtonElement).disabled).toBe(false), { timeout: 5000 });
    expect((await privacyPuts()).map((r) => r.body)).toEqual([{ is_private: true }]);
    expect(field(container, "searchable_phone").getAttribute("aria-checked")).toBe("false");
  });

  it("shows an error toast and the profile's value after a failed save", async () => {
    await fakes.control("cloud", "script", { method: "PUT", path: "/account/api/v1/user/privacy", status: 500, body: { error: "boom", message: "boom" }, times: 1 });
    const { container } = render(() => <PrivacySection />);
    await waitFor(() => expect(field(container, "searchable_zuvi_id")).not.toBeNull());
    fireEvent.click(field(container, "searchable_zuvi_id"));
    expect(field(container, "searchable_zuvi_id").getAttribute("aria-checked")).toBe("false");
    await waitFor(() => expect(toastList().some((toast) => toast.level === "error")).toBe(true), { timeout: 5000 });
    await waitFor(() => expect(field(container, "searchable_zuvi_id").getAttribute("aria-checked")).toBe("true"));
  });

  it("shows an error row with a retry when the profile cannot be read", async () => {
    await fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/user/profile", status: 500, body: { message: "profile down" }, times: 1 });
    const { container } = render(() => <PrivacySection />);
    await waitFor(() => expect(container.querySelector("[data-settings-error]")).not.toBeNull(), { timeout: 5000 });
    fireEvent.click(screen.getByText("重试"));
    await waitFor(() => expect(field(container, "is_private")).not.toBeNull(), { timeout: 5000 });
  });
});

describe("dependencies section", () => {
  function scriptedStore(initial: DependencyEntry[] | null, failed = false) {
    const [list, setList] = createSignal(initial);
    const calls = { start: 0, reload: 0, retry: [] as string[] };
    const restore = dependencyStoreSeam.fill({
      start: () => void calls.start++,
      dependencies: list,
      lastReadFailed: () => failed,
      reload: () => void calls.reload++,
      retry: async (id) => void calls.retry.push(id),
    });
    return { calls, setList, restore };
  }

  it("shows progress, a failure with its attempts, and retries once per click", async () => {
    const store = scriptedStore([
      { id: "ripgrep", label: "ripgrep", state: "downloading", percent: 42, message: "/data/deps/rg" },
      { id: "memory-runtime", label: "记忆运行时", state: "failed", error: "checksum mismatch", attempts: 3 },
      { id: "node", label: "Node.js", state: "ready" },
      { id: "git", label: "Git", state: "queued" },
    ]);
    try {
      const { container } = render(() => <DependenciesSection />);
      const row = (id: string) => container.querySelector(`[data-dependency="${id}"]`) as HTMLElement;
      expect(store.calls.start).toBe(1);
      expect(row("ripgrep").textContent).toContain("下载中 42%");
      expect(row("ripgrep").querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow")).toBe("42");
      expect(row("memory-runtime").textContent).toMatch(/失败.*checksum mismatch.*已自动重试 3 次/);
      expect(row("node").textContent).toContain("就绪");
      expect(row("git").textContent).toContain("待准备");
      fireEvent.click(row("memory-runtime").querySelector("button")!);
      await waitFor(() => expect(store.calls.retry).toEqual(["memory-runtime"]));
      expect(row("ripgrep").querySelector("button")).toBeNull();
    } finally {
      store.restore();
    }
  });

  it("offers a reload when the first read failed", () => {
    const store = scriptedStore(null, true);
    try {
      render(() => <DependenciesSection />);
      expect(screen.getByText("依赖状态读取失败")).toBeTruthy();
      fireEvent.click(screen.getByText("重试"));
      expect(store.calls.reload).toBe(1);
    } finally {
      store.restore();
    }
  });
});
