// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import {
  buildSlashEntries, chooseSlashEntry, filterSlashEntries, LEGACY_MIGRATED_KEY, LEGACY_TEMPLATES_KEY, resetUserTemplatesForTests,
  runHomeSlashAction, runSlashAction, slashQueryAt, templateList, useUserTemplates, wholeTextAction, type SlashEntry,
} from "../../../src/conversation/composer/slash";
import { resetToastsForTests, toastList } from "../../../src/foundation/ui/toast";
import { until } from "../../support/manualClock";
import { useFakeEngine } from "./engineFixture";

const { fakes, aids } = useFakeEngine();
const names = (entries: SlashEntry[]) => entries.map((entry) => ("name" in entry ? entry.name : "more"));

describe("slash entries", () => {
  const commands = [
    { name: "compact", description: "engine compact" },
    { name: "model", description: "" },
    { name: "skill:x", description: "" },
    { name: "review", description: "Review code" },
    { name: "debug", description: "engine debug" },
  ];

  it("lists only the extensions action at home and hides engine commands that clash or are internal", () => {
    const templates = templateList([{ name: "debug", title: "my debug" }]);
    const home = buildSlashEntries("home", templates, commands);
    expect(home.filter((entry) => entry.kind === "action").map((entry) => entry.kind === "action" && entry.id)).toEqual(["extensions"]);
    const session = buildSlashEntries("session", templates, commands);
    expect(names(session)).toEqual([
      "create", "modify", "publish", "brainstorming", "install", "debug",
      "compact", "loop", "branch", "handoff", "agents", "extensions", "plan", "review",
    ]);
    expect(session.find((entry) => entry.kind === "template" && entry.name === "debug")).toMatchObject({ title: "my debug" });
    expect(names(session)).not.toContain("model");
    expect(names(session).filter((name) => name === "compact")).toHaveLength(1);
  });

  it("filters by name (templates also by title), names starting with the query first", () => {
    const entries = buildSlashEntries("session", templateList([]), [{ name: "xcom", description: "" }]);
    expect(names(filterSlashEntries(entries, " CO "))).toEqual(["compact", "xcom"]);
    expect(names(filterSlashEntries(entries, "应用"))).toEqual(["publish", "install"]);
    expect(filterSlashEntries(entries, "")).toHaveLength(entries.length);
  });

  it.each([
    ["/", 1, ""],
    ["/comp", 5, "comp"],
    ["/comp rest", 5, "comp"],
    ["/ ", 2, null],
    ["  /compact", 10, null],
    ["a/b", 3, null],
  ])("query of %j at %i is %j", (text, caret, query) => {
    expect(slashQueryAt(text, caret)).toBe(query);
  });

  it.each([
    ["  /compact  ", { id: "compact", args: "" }],
    ["/loop 3 times\nplease", { id: "loop", args: "3 times\nplease" }],
    ["/debug", null],
    ["/Compact", null],
    ["/compactx", null],
    ["text /compact", null],
  ])("whole text %j runs %j", (text, action) => {
    expect(wholeTextAction(text)).toEqual(action);
  });

  it("choosing inserts templates, commands and the session's loop, and runs other actions", () => {
    const template: SlashEntry = { kind: "template", name: "debug", title: "" };
    expect(chooseSlashEntry(template, "/de tail", 3, "session")).toEqual({ kind: "insert", text: "/debug  tail", caret: 7 });
    expect(chooseSlashEntry({ kind: "action", id: "loop", name: "loop" }, "/lo", 3, "session")).toMatchObject({ kind: "insert", text: "/loop " });
    expect(chooseSlashEntry({ kind: "action", id: "compact", name: "compact" }, "/co keep", 3, "session")).toEqual({ kind: "run", id: "compact", text: " keep" });
  });
});

describe("user templates", () => {
  it("uploads legacy templates once over two page loads, marking itself done despite a failed upload", async () => {
    localStorage.setItem(LEGACY_TEMPLATES_KEY, JSON.stringify([
      { name: "a", title: "Alpha", content: "do a" },
      { name: "bad", title: "x", content: "fails" },
      { name: 3, content: "no name" },
    ]));
    await aids({ failPuts: ["bad"], commands: [{ name: "managed-one", description: "", managed: true }] });
    for (let load = 0; load < 2; load += 1) {
      resetUserTemplatesForTests();
      const templates = useUserTemplates();
      await until(() => templates().length > 0);
      expect(templates()).toEqual([{ name: "a", title: "Alpha" }]);
    }
    const puts = (await fakes().requests("engine")).filter((request) => request.method === "PUT");
    expect(puts.map((request) => [request.path, request.body])).toEqual([
      ["/agent/commands/a", { description: "Alpha", content: "do a" }],
      ["/agent/commands/bad", { description: "x", content: "fails" }],
    ]);
    expect(localStorage.getItem(LEGACY_MIGRATED_KEY)).toBe("true");
    expect(localStorage.getItem(LEGACY_TEMPLATES_KEY)).toBeNull();
  });
});

describe("running actions", () => {
  const navigation = () => ({ navigate: vi.fn() });

  it("hands off with {} for blank arguments and {instructions} otherwise, then opens the new session", async () => {
    resetToastsForTests();
    const store = { sessionId: "ses_1", compact: vi.fn(), loopCommand: vi.fn() };
    const nav = navigation();
    await runSlashAction("handoff", "   ", store, nav);
    await runSlashAction("handoff", "  keep the plan ", store, nav);
    const posts = (await fakes().requests("engine")).filter((request) => request.path.endsWith("/handoff"));
    expect(posts.map((request) => request.body)).toEqual([{}, { instructions: "keep the plan" }]);
    expect(nav.navigate).toHaveBeenCalledWith(expect.stringMatching(/^\/session\/ses/));
    expect(toastList()[0]).toMatchObject({ text: "已生成交接文档并切换到新会话", level: "success" });
  });

  it("toasts a failed compaction's message, and refuses session actions at home", async () => {
    resetToastsForTests();
    const store = { sessionId: "s", compact: vi.fn(async () => Promise.reject(new Error("上下文压缩未完成"))), loopCommand: vi.fn() };
    await runSlashAction("compact", "keep todos", store, navigation());
    expect(store.compact).toHaveBeenCalledWith("keep todos");
    const nav = navigation();
    runHomeSlashAction("compact", nav);
    runHomeSlashAction("extensions", nav);
    expect(toastList().map((toast) => toast.text)).toEqual(["上下文压缩未完成", "该命令在会话内使用"]);
    expect(nav.navigate).toHaveBeenCalledWith("/settings/extensions", { replaceOverlay: true });
  });
});
