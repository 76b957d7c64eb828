// @vitest-environment jsdom
// The in-session composer over a stub store: stop routing and its limits, the settle window of the
// sending flag, a failed send while new text was typed, and the session's slash rows.
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SessionComposer, sessionSlashRows, type SessionComposerStore } from "../../../src/conversation/composer/prompt";
import { buildSlashEntries, type SlashEntry } from "../../../src/conversation/composer/slash";
import "../../../src/app/seams/sessionPage";
import { SeamView, sessionComposerSeam } from "../../../src/conversation/seams";
import { createSessionRuntimeStore } from "../../../src/conversation/session";
import { AgentApiError } from "../../../src/foundation/engine";
import { dismissToast, toastList } from "../../../src/foundation/ui/toast";
import { createManualClock } from "../../support/manualClock";
import { useFakeEngine } from "./engineFixture";

useFakeEngine();
// jsdom lays nothing out; the dock observes sizes all the same.
globalThis.ResizeObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
} as unknown as typeof ResizeObserver;
afterEach(() => {
  cleanup();
  for (const toast of toastList()) dismissToast(toast.id);
});

function stubStore(sessionId = "ses-1") {
  const [busy, setBusy] = createSignal(false);
  const [inFlight, setInFlight] = createSignal(false);
  const [unconfirmed, setUnconfirmed] = createSignal(false);
  const [stopRequests, setStopRequests] = createSignal(0);
  const [subagents, setSubagents] = createSignal<Array<{ status: string; subagentId: string }>>([]);
  const [draft, setDraft] = createSignal("");
  // A real store under the composer (the dock reads all of it), with the reads and writes the
  // composer relies on replaced by signals and mocks.
  const overrides = {
    busy,
    compacting: () => false,
    hasInFlightUser: inFlight,
    stopControlVisible: () => false,
    abortUnconfirmed: unconfirmed,
    stopRequests,
    retryBanner: () => null,
    subagentList: subagents,
    commands: (): unknown[] => [],
    timeline: () => [],
    getMessage: () => undefined,
    meta: () => ({ workspace: "/work/会话" }),
    draft,
    setDraft,
    sendPrompt: vi.fn(async (_text: string, _attachments: unknown[]) => undefined as unknown),
    abort: vi.fn(async () => "accepted"),
    loopCommand: vi.fn(),
    compact: vi.fn(async () => {}),
  };
  const store = Object.assign(createSessionRuntimeStore(sessionId), overrides) as unknown as SessionComposerStore & typeof overrides;
  return { store, setBusy, setInFlight, setUnconfirmed, setStopRequests, setSubagents };
}

const area = () => screen.getByTestId("mention-input") as HTMLTextAreaElement;
function typeText(text: string): void {
  area().focus();
  area().value = text;
  area().setSelectionRange(text.length, text.length);
  fireEvent.input(area());
}
const pressEnter = () => fireEvent.keyDown(area(), { key: "Enter" });

describe("stop control", () => {
  it("stops only the running subagents when nothing else runs", async () => {
    const stub = stubStore();
    stub.setSubagents([
      { status: "running", subagentId: "a" },
      { status: "done", subagentId: "b" },
      { status: "running", subagentId: "c" },
    ]);
    const subagentAbort = vi.fn(async () => ({}));
    render(() => <SessionComposer store={stub.store} stopDeps={{ subagentAbort, toast: vi.fn() }} />);
    fireEvent.click(screen.getByTestId("composer-stop"));
    await waitFor(() => expect(subagentAbort.mock.calls).toEqual([["ses-1", "a"], ["ses-1", "c"]]));
    expect(stub.store.abort).not.toHaveBeenCalled();

    // With the turn busy as well, the turn is stopped instead.
    stub.setBusy(true);
    fireEvent.click(screen.getByTestId("composer-stop"));
    await waitFor(() => expect(stub.store.abort).toHaveBeenCalledTimes(1));
    expect(subagentAbort).toHaveBeenCalledTimes(2);
  });

  it("toasts each unconfirmed stop once and refuses a third stop request", async () => {
    const stub = stubStore();
    stub.setBusy(true);
    stub.store.abort.mockResolvedValue("unconfirmed");
    const toast = vi.fn();
    render(() => <SessionComposer store={stub.store} stopDeps={{ toast }} />);
    fireEvent.click(screen.getByTestId("composer-stop"));
    await waitFor(() => expect(toast).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByTestId("composer-stop"));
    await waitFor(() => expect(toast).toHaveBeenCalledTimes(2));
    expect(toast.mock.calls.map(([text, level]) => [text, level])).toEqual([
      ["已发送停止，状态待对齐", "warning"],
      ["已发送停止，状态待对齐", "warning"],
    ]);

    stub.setStopRequests(2);
    const button = screen.getByTestId("composer-stop") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    await Promise.resolve();
    expect(stub.store.abort).toHaveBeenCalledTimes(2);

    // An unconfirmed stop shows the confirming spinner in place of the button.
    stub.setStopRequests(0);
    stub.setUnconfirmed(true);
    expect(screen.getByTestId("composer-stop-confirming").getAttribute("title")).toBe("正在确认停止状态…");
  });

  it("lets a sending flag stuck for 30 s no longer keep the stop control on", async () => {
    const stub = stubStore();
    stub.store.sendPrompt.mockImplementation(() => new Promise(() => {}));
    const clock = createManualClock();
    render(() => <SessionComposer store={stub.store} clock={clock} />);
    typeText("一直在发送");
    pressEnter();
    await waitFor(() => screen.getByTestId("composer-stop"));
    await clock.advance(29_999);
    expect(screen.queryByTestId("composer-stop")).not.toBeNull();
    await clock.advance(1);
    await waitFor(() => expect(screen.queryByTestId("composer-stop")).toBeNull());
    expect(screen.getByTestId("composer-send")).toBeTruthy();

    // The store's in-flight user message settles the same way.
    stub.setInFlight(true);
    expect(screen.queryByTestId("composer-stop")).not.toBeNull();
    await clock.advance(30_000);
    await waitFor(() => expect(screen.queryByTestId("composer-stop")).toBeNull());
  });
});

describe("the session page's seam", () => {
  it("mounts the composer for the page's store and hands back a focus function", () => {
    const stub = stubStore();
    let focus: (() => void) | undefined;
    Element.prototype.scrollIntoView ??= () => {};
    render(() => <SeamView seam={sessionComposerSeam} props={{ store: stub.store, registerFocus: (fn: () => void) => (focus = fn) } as { store: unknown }} />);
    expect(document.activeElement).not.toBe(area());
    focus!();
    expect(document.activeElement).toBe(area());
  });
});

describe("sending", () => {
  it("keeps the newly typed text when a send fails, and says why", async () => {
    const stub = stubStore();
    let fail!: (error: unknown) => void;
    stub.store.sendPrompt.mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    render(() => <SessionComposer store={stub.store} />);
    typeText("  第一条  ");
    pressEnter();
    await waitFor(() => expect(stub.store.sendPrompt).toHaveBeenCalledWith("  第一条  ", []));
    expect(area().value).toBe("");
    typeText("新写的");
    fail(new AgentApiError(500, { code: "internal", message: "引擎内部错误" }));
    await waitFor(() => expect(toastList().map((toast) => toast.text)).toEqual(["发送失败：引擎内部错误"]));
    expect(area().value).toBe("新写的");
    expect(stub.store.draft()).toBe("新写的");
  });

  it("gives the text back to an empty field and records a sent prompt in the session workspace's history", async () => {
    const stub = stubStore();
    stub.store.sendPrompt.mockRejectedValueOnce(new Error("network down"));
    render(() => <SessionComposer store={stub.store} />);
    typeText("重试这条");
    pressEnter();
    await waitFor(() => expect(area().value).toBe("重试这条"));
    pressEnter();
    await waitFor(() => expect(stub.store.sendPrompt).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(localStorage.getItem("zuvi:agent-input-history:/work/会话")).toBe(JSON.stringify(["重试这条"])));
  });

  it("runs a whole-text loop action with its arguments instead of sending", async () => {
    const stub = stubStore();
    render(() => <SessionComposer store={stub.store} />);
    typeText("/loop 3 x");
    pressEnter();
    await waitFor(() => expect(stub.store.loopCommand).toHaveBeenCalledWith("3 x"));
    expect(stub.store.sendPrompt).not.toHaveBeenCalled();
    expect(area().value).toBe("");
  });
});

describe("slash rows of a session", () => {
  const commands = Array.from({ length: 12 }, (_, i) => ({ name: `cmd${i}`, description: "" }));
  const entries = buildSlashEntries("session", [{ name: "create", title: "创建" }], commands);
  const names = (rows: SlashEntry[]) => rows.map((row) => (row.kind === "more" ? `more(${row.count})` : row.kind === "action" ? row.id : row.name));

  it("lists the whole head, commands up to ten rows and the number left out; expanded, everything", () => {
    const head = ["create", "compact", "loop", "branch", "handoff", "agents", "extensions", "plan"];
    expect(names(sessionSlashRows(entries, "", false))).toEqual([...head, "cmd0", "cmd1", "more(10)"]);
    expect(sessionSlashRows(entries, "", true)).toHaveLength(head.length + 12);
    expect(names(sessionSlashRows(entries.filter((entry) => entry.kind === "command"), "cmd", false))).toEqual(commands.slice(0, 10).map((c) => c.name));
    expect(names(sessionSlashRows(buildSlashEntries("session", [], commands.slice(0, 2)), "", false)).slice(-2)).toEqual(["cmd0", "cmd1"]);
  });

  it("expands when the more row is chosen", async () => {
    const stub = stubStore();
    stub.store.commands = () => commands;
    render(() => <SessionComposer store={stub.store} />);
    typeText("/");
    // Six built-in templates and seven actions fill the head: every command is left out.
    await waitFor(() => expect(screen.getAllByRole("option").at(-1)!.getAttribute("data-slash-kind")).toBe("more"));
    const visible = screen.getAllByRole("option").length;
    expect(screen.getAllByRole("option").at(-1)!.textContent).toContain("更多（12）");
    fireEvent.mouseDown(screen.getAllByRole("option").at(-1)!);
    await waitFor(() => expect(screen.getAllByRole("option").length).toBeGreaterThan(visible));
    expect(screen.getAllByRole("option").some((row) => row.getAttribute("data-slash-kind") === "more")).toBe(false);
  });
});
