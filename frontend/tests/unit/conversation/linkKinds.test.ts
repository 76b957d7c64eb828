import { describe, expect, it } from "vitest";
import { redactLink, redactLinksInText } from "../../../src/foundation/bridge/redact";
import { isRunnableFile } from "../../../src/conversation/links/executables";
import { linkKind, localPathOfLink, splitLineSuffix } from "../../../src/conversation/links/linkKinds";

describe("linkKind and localPathOfLink", () => {
  it.each([
    // [link, kind, local path]
    ["#heading", "anchor", null],
    ["HTTPS://example.com/a", "http", null],
    ["mailto:a@b.c", "mailto", null],
    ["src/x.ts:42", "other", "src/x.ts:42"],
    ["  docs/My%20Notes.md ", "other", "docs/My Notes.md"],
    ["docs/100%.md", "other", "docs/100%.md"],
    ["C:\\Work\\a.txt", "other", "C:\\Work\\a.txt"],
    ["d:/work/a.txt", "other", "d:/work/a.txt"],
    ["file:///home/u/a%20b.txt", "other", "file:///home/u/a b.txt"],
    ["//cdn.example.com/x.js", "other", null],
    ["javascript:alert(1)", "other", null],
    ["zuvi-app://notes", "other", null],
    ["   ", "other", null],
  ])("%j is %s with local path %j", (link, kind, path) => {
    expect(linkKind(link.trim())).toBe(kind);
    expect(localPathOfLink(link)).toBe(path);
  });
});

describe("splitLineSuffix", () => {
  it.each([
    ["src/x.ts:42", { path: "src/x.ts", line: 42 }],
    ["a/b.ts:3-9", { path: "a/b.ts", line: 3 }],
    ["a\\b.ts:7:12", { path: "a\\b.ts", line: 7 }],
    ["foo:12", { path: "foo:12" }],
    ["a/b.ts:12345678", { path: "a/b.ts:12345678" }],
    ["a/b.ts:", { path: "a/b.ts:" }],
  ])("%j", (text, split) => {
    expect(splitLineSuffix(text)).toEqual(split);
  });
});

describe("redacting links for logs", () => {
  it.each([
    ["https://cdn.example.com/a.png?X-Signature=abc&token=t#frag", "https://cdn.example.com/a.png"],
    ["https://user:secret@example.com/p", "https://example.com/p"],
    ["mailto:a@b.c?subject=hi", "mailto:a@b.c"],
    ["C:\\odd?name#1.txt", "C:\\odd?name#1.txt"],
    ["src/a#b.ts", "src/a#b.ts"],
  ])("%j → %j", (link, redacted) => {
    expect(redactLink(link)).toBe(redacted);
  });

  it("redacts every link quoted in a text", () => {
    expect(redactLinksInText("打开系统浏览器失败: not a valid web address: https://x.io/a?token=s3cret.")).toBe(
      "打开系统浏览器失败: not a valid web address: https://x.io/a",
    );
  });
});

describe("isRunnableFile", () => {
  it.each([
    ["run.sh", true],
    ["/opt/Tool.AppImage", true],
    ["C:\\Setup\\INSTALL.EXE", true],
    ["~/.local/share/applications/x.desktop", true],
    ["build/app.jar", true],
    ["src/main.ts", false],
    ["notes.sh.txt", false],
    ["Makefile", false],
    ["scripts.d/", false],
  ])("%j: %s", (path, runnable) => {
    expect(isRunnableFile(path)).toBe(runnable);
  });
});
