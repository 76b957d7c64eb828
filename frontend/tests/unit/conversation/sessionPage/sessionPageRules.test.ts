// The session page's rules without a page: export names, the header's actions, the navigator's
// entries, the viewed marks' guards and the current-session signal.
import { describe, expect, it, vi } from "vitest";
import { exportFileName } from "../../../../src/conversation/sessionPage/exportName";
import {
  deleteSessionAndLeave, exportSession, handoffSession, openSessionFolder, type HeaderActionDeps,
} from "../../../../src/conversation/sessionPage/headerActions";
import { navigatorEntries } from "../../../../src/conversation/sessionPage/navigatorEntries";
import { createViewedMarker, type ViewedMarkerDeps } from "../../../../src/conversation/sessionPage/viewedMarking";
import { clearCurrentSessionRef, currentSessionRef, setCurrentSessionRef } from "../../../../src/conversation/sessionPage/currentSession";
import type { SessionMessage } from "../../../../src/conversation/session/records";

describe("export file name", () => {
  it.each([
    ["a/b:c", "ses_1", "a_b_c.html"],
    ["", "ses_1", "ses_1.html"],
    ["   ", "ses_1", "ses_1.html"],
    ['<x>"|?*\\\u0001', "ses_1", "_x_______.html"],
    ["登录页审查", "ses_1", "登录页审查.html"],
    ["长".repeat(90), "ses_1", `${"长".repeat(80)}.html`],
  ])("%j → %s", (title, id, name) => {
    expect(exportFileName(title, id)).toBe(name);
  });
});

function actionDeps(overrides: Partial<HeaderActionDeps> = {}) {
  const log: string[] = [];
  const deps: HeaderActionDeps = {
    exportHtml: async () => "<p>hi</p>",
    download: (text, name) => void log.push(`download ${name} ${text}`),
    openFolder: async () => "app",
    handoff: async () => ({ id: "ses_new" }),
    deleteSession: async () => ({ ok: true }),
    navigate: (path) => void log.push(`navigate ${path}`),
    toast: (text, level) => void log.push(`${level} ${text}`),
    ...overrides,
  };
  return { deps, log };
}

describe("header actions", () => {
  it("exports under the title's safe name and reports a failure with its message", async () => {
    const ok = actionDeps();
    expect(await exportSession(ok.deps, "ses_1", "a/b:c")).toBe(true);
    expect(ok.log).toEqual(["download a_b_c.html <p>hi</p>", "success 已导出 HTML"]);
    const failing = actionDeps({ exportHtml: async () => Promise.reject(new Error("engine down")) });
    expect(await exportSession(failing.deps, "ses_1", "")).toBe(false);
    expect(failing.log).toEqual(["error 导出失败：engine down"]);
  });

  it("refuses a hand-off while busy without asking the engine", async () => {
    const handoff = vi.fn(async () => ({ id: "ses_new" }));
    const busy = actionDeps({ handoff });
    expect(await handoffSession(busy.deps, "ses_1", true)).toBe(false);
    expect(handoff).not.toHaveBeenCalled();
    expect(busy.log).toEqual(["error 会话忙碌中，无法移交"]);
    const idle = actionDeps({ handoff });
    expect(await handoffSession(idle.deps, "ses_1", false)).toBe(true);
    expect(idle.log).toEqual(["success 已移交到新会话", "navigate /session/ses_new"]);
  });

  it("opens the folder or says it cannot; deletes and goes home, or shows why not", async () => {
    const noWorkspace = actionDeps();
    await openSessionFolder(noWorkspace.deps, null);
    const failed = actionDeps({ openFolder: async () => "failed" });
    await openSessionFolder(failed.deps, "/w");
    expect([...noWorkspace.log, ...failed.log]).toEqual(["error 当前环境无法打开目录", "error 当前环境无法打开目录"]);
    const deleted = actionDeps();
    expect(await deleteSessionAndLeave(deleted.deps, "ses_1")).toBe(true);
    expect(deleted.log).toEqual(["navigate /"]);
    const refused = actionDeps({ deleteSession: async () => Promise.reject(new Error("会话不存在")) });
    expect(await deleteSessionAndLeave(refused.deps, "ses_1")).toBe(false);
    expect(refused.log).toEqual(["error 会话不存在"]);
  });
});

describe("navigator entries", () => {
  it("lists settled messages with collapsed text, a role mark and the time", () => {
    const at = new Date(2026, 0, 2, 9, 5).getTime();
    const messages: Record<string, SessionMessage> = {
      u: { id: "u", role: "user", createdAt: at, parts: [{ id: "p", kind: "text", text: "  修复\n\n登录  " }] },
      a: { id: "a", role: "assistant", createdAt: at, parts: [{ id: "p", kind: "tool", toolCallId: "c" }] },
      pend: { id: "pend", role: "user", createdAt: at, parts: [], pending: true },
      fail: { id: "fail", role: "user", createdAt: at, parts: [], failed: true },
      s: { id: "s", role: "developer", createdAt: at, parts: [{ id: "p", kind: "text", text: "x".repeat(130) }] },
    };
    const timeline = ["u", "a", "pend", "fail", "s"].map((id) => ({ type: "message" as const, id }));
    const entries = navigatorEntries([...timeline, { type: "marker", id: "m" }], (id) => messages[id]);
    expect(entries.map(({ id, role, text, time }) => [id, role, text.length > 20 ? text.length : text, time])).toEqual([
      ["u", "user", "修复 登录", "09:05"],
      ["a", "assistant", "…", "09:05"],
      ["s", "system", 120, "09:05"],
    ]);
  });
});

function markerDeps(overrides: Partial<ViewedMarkerDeps> = {}) {
  const state = { scope: "env|u1" as string | null, generation: 1, revision: 0, updatedAt: 100 as number | null, visible: true, loading: false };
  const viewed = vi.fn();
  const ensureAccount = vi.fn(async () => true);
  const deps: ViewedMarkerDeps = {
    sessionId: "ses_1",
    updatedAt: () => state.updatedAt,
    loadingInitial: () => state.loading,
    timelineLength: () => 3,
    visible: () => state.visible,
    mounted: () => true,
    facts: {
      owner: () => state.scope,
      accountScope: () => state.scope,
      accountGeneration: () => state.generation,
      identityRevision: () => state.revision,
      ensureAccount,
    },
    viewed,
    ...overrides,
  };
  return { deps, state, viewed, ensureAccount };
}

describe("viewed marks", () => {
  it("writes the updatedAt once per change, only while visible and loaded", async () => {
    const { deps, state, viewed } = markerDeps();
    const marker = createViewedMarker(deps);
    await marker.check();
    await marker.check();
    state.visible = false;
    state.updatedAt = 200;
    await marker.check();
    state.visible = true;
    state.loading = true;
    await marker.check();
    state.loading = false;
    await marker.check();
    expect(viewed.mock.calls).toEqual([["ses_1", 100], ["ses_1", 200]]);
  });

  it("writes nothing once the account generation moved on since the page opened", async () => {
    const { deps, state, viewed } = markerDeps();
    const marker = createViewedMarker(deps);
    state.generation = 2;
    await marker.check();
    expect(viewed).not.toHaveBeenCalled();
  });

  it("without a scope resolves the account first, but only in generation 0 with an unchanged identity", async () => {
    const fresh = markerDeps();
    fresh.state.scope = null;
    fresh.state.generation = 0;
    fresh.ensureAccount.mockImplementation(async () => {
      fresh.state.scope = "env|u1";
      fresh.state.generation = 1;
      return true;
    });
    await createViewedMarker(fresh.deps).check();
    expect(fresh.viewed).toHaveBeenCalledWith("ses_1", 100);

    const switched = markerDeps();
    switched.state.scope = null;
    switched.state.generation = 0;
    switched.ensureAccount.mockImplementation(async () => {
      switched.state.scope = "env|u2";
      switched.state.revision = 1;
      return true;
    });
    await createViewedMarker(switched.deps).check();
    expect(switched.viewed).not.toHaveBeenCalled();

    const later = markerDeps();
    later.state.scope = null;
    later.state.generation = 3;
    await createViewedMarker(later.deps).check();
    expect(later.ensureAccount).not.toHaveBeenCalled();
    expect(later.viewed).not.toHaveBeenCalled();
  });
});

describe("current session", () => {
  it("holds {id, title}, clears on a blank id, and a leaving page clears only its own", () => {
    setCurrentSessionRef({ id: "a", title: "A" });
    expect(currentSessionRef()).toEqual({ id: "a", title: "A" });
    setCurrentSessionRef({ id: "b", title: "B" });
    clearCurrentSessionRef("a");
    expect(currentSessionRef()?.id).toBe("b");
    setCurrentSessionRef({ id: "  ", title: "x" });
    expect(currentSessionRef()).toBeNull();
  });
});
