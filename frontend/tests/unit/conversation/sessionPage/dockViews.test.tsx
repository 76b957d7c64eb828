// @vitest-environment jsdom
// The dock's panels, the chips, the subagent card and the workbench frame on real session stores
// whose engine calls go to the fake engine.
import { MemoryRouter, Route } from "@solidjs/router";
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import type { JSX } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { QueuePanel, REMOVE_CONFIRM_MS } from "../../../../src/conversation/dock/QueuePanel";
import { ThinkingChip, UsageMeter } from "../../../../src/conversation/dock/SessionChips";
import { createSessionRuntimeStore, type SessionRuntimeStore } from "../../../../src/conversation/session";
import { heldQueueKey } from "../../../../src/conversation/session/viewMemory";
import { WorkbenchPage } from "../../../../src/conversation/sessionPage/WorkbenchPage";
import { SubagentCard } from "../../../../src/conversation/subagents/SubagentCard";
import { ModalDialog, toastList } from "../../../../src/foundation/ui";
import { useFakeEngine } from "../../composer/engineFixture";

const engine = useFakeEngine();
const stores: SessionRuntimeStore[] = [];
afterEach(() => {
  cleanup();
  stores.splice(0).forEach((store) => store.dispose());
  vi.useRealTimers();
});

function storeFor(sessionId: string): SessionRuntimeStore {
  const store = createSessionRuntimeStore(sessionId);
  stores.push(store);
  return store;
}

const inRouter = (view: () => JSX.Element) => render(() => <MemoryRouter root={(props) => <>{props.children}</>}><Route path="*" component={view} /></MemoryRouter>);

describe("queue panel", () => {
  it("offers insert and remove for a held item; remove needs a second click within 3 s", async () => {
    localStorage.setItem(heldQueueKey("ses_q"), JSON.stringify([{ id: "h1", text: "补一句", attachments: [], createdAt: 1, clientRequestId: "c1" }]));
    const store = storeFor("ses_q");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(() => <QueuePanel store={store} />);
    const row = () => document.querySelector("[data-queue-item]");
    expect(row()?.textContent).toContain("补一句");
    expect(row()?.textContent).toContain("排队中 · 循环结束后自动发出");
    expect(row()?.querySelector("[data-action=insert]")).not.toBeNull();
    const remove = () => row()!.querySelector<HTMLButtonElement>("[data-action=remove]")!;

    fireEvent.click(remove());
    expect(remove().textContent).toBe("再点一次移除");
    vi.advanceTimersByTime(REMOVE_CONFIRM_MS);
    expect(remove().hasAttribute("data-armed")).toBe(false);
    fireEvent.click(remove());
    vi.advanceTimersByTime(REMOVE_CONFIRM_MS - 1);
    fireEvent.click(remove());
    expect(row()).toBeNull();
    expect(localStorage.getItem(heldQueueKey("ses_q"))).toBeNull();
    expect(screen.getByText("队列为空")).toBeTruthy();
  });
});

describe("chips", () => {
  it("shows 71 % of the context in amber", () => {
    const store = storeFor("ses_u");
    store.applyEvent({ type: "stats.updated", data: { contextTokens: 71_000, contextWindow: 100_000, inputTokens: 5, outputTokens: 2, cost: 0.0042 } });
    render(() => <UsageMeter store={store} />);
    const meter = screen.getByTestId("usage-meter");
    expect(meter.textContent).toBe("71%");
    expect(meter.style.color).toBe("rgb(232, 161, 60)");
    fireEvent.click(meter);
    expect(screen.getByTestId("usage-popover").textContent).toContain("71.0k / 100.0k（71%）");
  });

  it("a model without verified thinking levels shows the disabled 能力待确认", async () => {
    await engine.fakes().control("engine", "composer", {
      models: [
        { providerId: "vuzadi", modelId: "zv-new", label: "New", capabilitySource: "declared", thinkingUnverified: true, capabilities: { reasoningLevels: ["low", "high"] } },
        { providerId: "vuzadi", modelId: "zv-ok", label: "Ok", capabilitySource: "declared", capabilities: { reasoningLevels: ["low", "high"] } },
      ],
    });
    const store = storeFor("ses_t");
    store.applyEvent({ type: "session.updated", data: { model: { providerId: "vuzadi", modelId: "zv-new" } } });
    const { homeSelection } = await import("../../../../src/conversation/homeModel");
    await homeSelection.loadModelCatalog(true);
    render(() => <ThinkingChip store={store} />);
    await waitFor(() => expect(screen.getByTestId("thinking-chip").textContent).toBe("能力待确认"));
    expect((screen.getByTestId("thinking-chip") as HTMLButtonElement).disabled).toBe(true);
    // The same chip for a model whose levels are verified: enabled, at the session's level.
    store.applyEvent({ type: "session.updated", data: { model: { providerId: "vuzadi", modelId: "zv-ok" }, thinkingLevel: "high" } });
    await waitFor(() => expect(screen.getByTestId("thinking-chip").textContent).toBe("高"));
    expect((screen.getByTestId("thinking-chip") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("subagent card", () => {
  function storeWithSubagents(): SessionRuntimeStore {
    const store = storeFor("ses_s");
    const start = (subagentId: string, startedAt: number) =>
      store.applyEvent({ type: "subagent.start", data: { subagentId, parentToolCallId: "c", agentName: `代理${subagentId}`, task: "审查", startedAt } });
    start("a", 1);
    start("a.y", 3);
    start("a.x", 2);
    store.applyEvent({ type: "subagent.progress", data: { subagentId: "a", toolCount: 3 } });
    store.applyEvent({ type: "subagent.progress", data: { subagentId: "a.x", toolCount: 2 } });
    store.applyEvent({ type: "subagent.progress", data: { subagentId: "a.y", toolCount: 4 } });
    return store;
  }

  it("totals the tools of a running subagent and its two nested ones and shows two dots", () => {
    const store = storeWithSubagents();
    inRouter(() => <SubagentCard subagentId="a" store={store} variant="panel" />);
    expect(screen.getByTestId("subagent-tool-total").textContent).toBe("9");
    expect(document.querySelectorAll("[data-dot]")).toHaveLength(2);
    expect([...document.querySelectorAll("[data-nested-subagent]")].map((row) => row.getAttribute("data-nested-subagent"))).toEqual(["a.x", "a.y"]);
  });

  it("a refused stop shows 停止子代理失败，请重试", async () => {
    await engine.fakes().control("engine", "session-page", { abortRefused: true });
    const created = (await engine.fakes().control("engine", "sessions", { workspace: "/w" })) as { id: string };
    const store = storeFor(created.id);
    store.applyEvent({ type: "subagent.start", data: { subagentId: "a", agentName: "审查员", startedAt: Date.now() } });
    inRouter(() => <SubagentCard subagentId="a" store={store} variant="inline" />);
    fireEvent.click(document.querySelector("[data-action=stop]")!);
    await waitFor(() => expect(toastList().map((toast) => toast.text)).toContain("停止子代理失败，请重试"));
    const aborts = await engine.fakes().requestsSeen("engine", "POST", `/agent/sessions/${created.id}/subagents/a/abort`);
    expect(aborts).toHaveLength(1);
  });
});

describe("workbench page", () => {
  it("Escape goes back to the agent's content, but not while a dialog is open", async () => {
    const returns = vi.fn();
    const standalone: unknown[] = [];
    window.addEventListener("zuvi:return-to-agent-content", returns);
    const onStandalone = (event: Event) => standalone.push((event as CustomEvent).detail);
    window.addEventListener("zuvi:standaloneMainView", onStandalone);
    try {
      const { unmount } = render(() => (
        <WorkbenchPage title="设置">
          <ModalDialog label="确认" onClose={() => {}}>
            <p>对话框</p>
          </ModalDialog>
        </WorkbenchPage>
      ));
      await Promise.resolve();
      fireEvent.keyDown(document, { key: "Escape" });
      expect(returns).not.toHaveBeenCalled();
      unmount();
      await Promise.resolve();
      render(() => <WorkbenchPage title="设置"><p>内容</p></WorkbenchPage>);
      fireEvent.keyDown(document, { key: "Escape" });
      expect(returns).toHaveBeenCalledTimes(1);
      await Promise.resolve();
      expect(standalone).toEqual([{ standalone: true }, { standalone: false }, { standalone: true }]);
    } finally {
      window.removeEventListener("zuvi:return-to-agent-content", returns);
      window.removeEventListener("zuvi:standaloneMainView", onStandalone);
    }
  });
});
