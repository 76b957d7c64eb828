// @vitest-environment jsdom
import { afterAll, describe, expect, it } from "vitest";
import {
  deviceDisplayName, findMentionTrigger, friendTarget, mentionDisplayMap, mergeDisplayEdit, parseMentions,
  writeAppMention, writeFriendMention,
} from "../../../src/conversation/composer/mentions";
import { fillAppLinks } from "./appLinkStub";

// Filled before the tables below are built.
const restore = fillAppLinks();
afterAll(() => restore());

describe("mention markup", () => {
  it.each([
    ["plain", "plain"],
    ["a\\b [x] y", "a\\b [x] y"],
    ["line\r\nnext", "line  next"],
    ["]\\[", "]\\["],
  ])("app name %j round-trips as %j", (name, shown) => {
    const value = `see ${writeAppMention(name, "notes")} now`;
    expect(parseMentions(value)).toEqual([{ id: "notes", name: shown, href: "zuvi-app://notes", start: 4, end: value.length - 4 }]);
  });

  it("round-trips friend labels with brackets and backslashes and refuses control characters", () => {
    const target = friendTarget({ accountId: "1024", deviceId: "dev-1", label: "A\\[b]" });
    const value = writeFriendMention(target);
    expect(value).toBe("[@A\\\\\\[b\\]](zuvi-friend://1024/dev-1)");
    expect(parseMentions(value)).toMatchObject([{ id: "friend:1024/dev-1", name: "@A\\[b]", target }]);
    expect(() => friendTarget({ accountId: "1", label: "a\r\nb" })).toThrow("invalid_friend_label");
    expect(() => friendTarget({ accountId: "1", workspaceId: "w", label: "a" })).toThrow("invalid_friend_target");
  });

  it.each([
    ["fenced", "```\n[@A](zuvi-friend://12)\n```\n"],
    ["tilde fenced", "~~~js\n[x](zuvi-app://notes)\n~~~"],
    ["unclosed fence", "text\n```\n[@A](zuvi-friend://12)"],
    ["inline code", "`[@A](zuvi-friend://12)`"],
    ["double-tick inline code", "``a ` [x](zuvi-app://notes)``"],
    ["leading-zero account", "[@A](zuvi-friend://012)"],
    ["four segments", "[@A](zuvi-friend://12/d/w/x)"],
    ["escaped", "\\[@A](zuvi-friend://12)"],
    ["image", "![@A](zuvi-friend://12)"],
    ["not printing back", "[@A](zuvi-friend://12/)"],
    ["app link the parser refuses", "[x](zuvi-app://)"],
  ])("%s stays plain", (_case, value) => {
    expect(parseMentions(value)).toEqual([]);
  });

  it("finds mentions after code closes", () => {
    expect(parseMentions("`code` [@A](zuvi-friend://12)\n```\nx\n```\n[n](zuvi-app://notes)").map((m) => m.name)).toEqual(["@A", "n"]);
  });
});

describe("display map and edits", () => {
  const value = "hi [@Ann](zuvi-friend://7) and [Notes](zuvi-app://notes)!";
  const map = mentionDisplayMap(value);

  it("shows names and maps positions both ways", () => {
    expect(map.display).toBe("hi @Ann and Notes!");
    expect([map.toRaw(3), map.toRaw(5, "start"), map.toRaw(5, "end"), map.toRaw(7), map.toRaw(18)]).toEqual([3, 3, 26, 26, value.length]);
    expect([map.toDisplay(26), map.toDisplay(10, "start"), map.toDisplay(value.length)]).toEqual([7, 3, 18]);
  });

  it.each([
    ["typing outside keeps mentions", "hi @Ann and Notes!!", "hi [@Ann](zuvi-friend://7) and [Notes](zuvi-app://notes)!!"],
    ["typing inside turns the mention plain", "hi @Axnn and Notes!", "hi @Axnn and [Notes](zuvi-app://notes)!"],
    ["deleting across a mention end", "hi @An and Notes!", "hi @An and [Notes](zuvi-app://notes)!"],
    ["typing right after a mention keeps it", "hi @Ann! and Notes!", "hi [@Ann](zuvi-friend://7)! and [Notes](zuvi-app://notes)!"],
    ["no change", "hi @Ann and Notes!", value],
  ])("%s", (_case, display, expected) => {
    expect(mergeDisplayEdit(map, display)).toBe(expected);
  });
});

describe("mention triggers", () => {
  it.each([
    ["hello @an", "@", { start: 6, query: "an" }],
    ["@", "@", { start: 0, query: "" }],
    ["pick #no", "#", { start: 5, query: "no" }],
    ["mail a@b", "@", null],
    ["x `@a", "@", { start: 3, query: "a" }],
    ["x `@a`", "@", null],
    ["see https://h.io/@me", "@", null],
    ["see www.h.io/#top", "#", null],
    ["esc \\@a", "@", null],
    ["two \\\\@a", "@", { start: 6, query: "a" }],
    ["[@A](zuvi-friend://1)", "@", null],
    ["@a b", "@", null],
  ])("%j with %s gives %j", (text, trigger, expected) => {
    expect(findMentionTrigger(text, text.length, trigger as "@" | "#")).toEqual(expected);
  });

  it("refuses a caret outside the text", () => {
    expect(findMentionTrigger("@a", 3, "@")).toBeNull();
    expect(findMentionTrigger("@a", 1.5, "@")).toBeNull();
  });
});

describe("device names", () => {
  it.each([
    [" 书房电脑 ", "书房电脑"],
    ["", "设备"],
    ["dev-1", "设备"],
    ["a".repeat(65), "设备"],
    ["0123456789abcdef0123456789abcdef", "设备"],
    ["laptop 192.168.1.4", "设备"],
    ["fe80::1", "设备"],
    ["tab\there", "设备"],
  ])("%j shows as %j", (name, shown) => {
    expect(deviceDisplayName(name, "dev-1")).toBe(shown);
  });
});
