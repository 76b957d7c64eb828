// @vitest-environment jsdom
// The read-only stores of subagents and archives, and what a parent session's events mean for
// the followed subagent.
import { afterEach, describe, expect, it } from "vitest";
import type { SessionRuntimeStore } from "../../../../src/conversation/session";
import { createArchiveStore, createSubagentStore } from "../../../../src/conversation/subagents/readOnlyStores";
import { subagentTapAction } from "../../../../src/conversation/subagents/subagentTap";
import { useFakeEngine } from "../../composer/engineFixture";

const engine = useFakeEngine();
const stores: SessionRuntimeStore[] = [];
afterEach(() => stores.splice(0).forEach((store) => store.dispose()));

describe("read-only stores", () => {
  it("refuse sending, stopping and todos with their reason and show nothing optimistic", async () => {
    const sub = createSubagentStore("ses_1", "sub_1");
    const archive = createArchiveStore("ses_1", "cmp_1");
    stores.push(sub, archive);
    expect(sub.sessionId).toBe("ses_1__sub_1");
    expect(archive.sessionId).toBe("ses_1__archive_cmp_1");
    await expect(sub.sendPrompt("你好")).rejects.toThrow("子代理只读视图不支持发送消息");
    await expect(sub.abort()).rejects.toThrow("子代理只读视图不支持中止");
    await expect(sub.toggleTodo("1")).rejects.toThrow("子代理只读视图不支持todos");
    await expect(archive.sendPrompt("你好")).rejects.toThrow("归档只读视图不支持发送消息");
    expect(sub.timeline()).toHaveLength(0);
  });

  it("read their pages from the subagent's and the archive's routes", async () => {
    const fakes = engine.fakes();
    const session = (await fakes.control("engine", "sessions", { workspace: "/w" })) as { id: string };
    const message = (id: string, text: string) => ({ id, role: "assistant", createdAt: 1, parts: [{ id: "p", kind: "text", text }] });
    await fakes.control("engine", "session-page", { archive: { cmp_1: [message("old_1", "压缩前的话")] } });
    const archive = createArchiveStore(session.id, "cmp_1");
    const sub = createSubagentStore(session.id, "sub_1");
    stores.push(archive, sub);
    await Promise.all([archive.loadInitial(), sub.loadInitial()]);
    expect(archive.timeline().map((entry) => entry.id)).toEqual(["old_1"]);
    expect(archive.getMessage("old_1")?.parts[0]).toMatchObject({ text: "压缩前的话" });
    expect(sub.timeline()).toHaveLength(0);
    const paths = (await fakes.requests("engine")).map((request) => `${request.path}?${new URLSearchParams(request.query)}`);
    expect(paths).toContain(`/agent/sessions/${session.id}/archive/cmp_1/messages?limit=30`);
    expect(paths).toContain(`/agent/sessions/${session.id}/subagents/sub_1/messages?limit=30`);
    // Nothing the read-only stores refuse reached the engine.
    expect(paths.filter((path) => path.startsWith(`/agent/sessions/${session.id}?`) || path.startsWith("/agent/todos"))).toEqual([]);
  });
});

describe("parent events for a followed subagent", () => {
  const message = { id: "m1", role: "assistant", parts: [] };
  it.each([
    [{ type: "subagent.message", data: { subagentId: "s", phase: "delta", delta: { messageId: "m1", partId: "p", partType: "text", delta: "a" } } }, "message.delta"],
    [{ type: "subagent.message", data: { subagentId: "s", phase: "start", message } }, "message.start"],
    [{ type: "subagent.message", data: { subagentId: "s", message } }, "message.end"],
    [{ type: "subagent.activity", data: { subagentId: "s", intent: "读取文件", tool: "read" } }, "session.activity"],
    [{ type: "subagent.activity", data: { subagentId: "s", intent: " " } }, null],
    [{ type: "subagent.message", data: { subagentId: "other", message } }, null],
    [{ type: "subagent.end", data: { subagentId: "s", status: "completed" } }, "reload"],
    [{ type: "message.end", data: { subagentId: "s", id: "x" } }, null],
  ])("%j → %s", (event, expected) => {
    const action = subagentTapAction(event as never, "s", "ses__s");
    if (expected === null) expect(action).toBeNull();
    else if (expected === "reload") expect(action).toEqual({ kind: "reload" });
    else expect(action).toMatchObject({ kind: "apply", event: { type: expected, sessionId: "ses__s" } });
  });
});
