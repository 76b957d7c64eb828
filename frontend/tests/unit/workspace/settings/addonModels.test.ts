// The install field's package check and the MCP add dialog's parsing and checks.
import { describe, expect, it } from "vitest";
import { acceptedExtensionPackage } from "../../../../src/workspace/settings/extensionPackage";
import { parseEnvText, serverFromDraft, type McpDraft } from "../../../../src/workspace/settings/mcpModel";

describe("extension install package name", () => {
  it.each(["left-pad", "@scope/pkg@^1.2.0", "pkg@latest", "pkg@1.0.0-beta.1", "  pkg  "])("accepts %j", (text) => {
    expect(acceptedExtensionPackage(text)).toBe(text.trim());
  });
  it.each(["", "-g", "--registry=http://x", "https://x.test/a.tgz", "file:../x", "git+ssh://h/r.git", "github:a/b", "a b", "../pkg", "/abs/pkg", "pkg@>=1 <2", "Pkg", "@scope", "user/repo"])(
    "refuses %j",
    (text) => expect(acceptedExtensionPackage(text)).toBeNull(),
  );
});

describe("MCP add dialog", () => {
  const draft = (change: Partial<McpDraft>): McpDraft => ({ name: "s", transport: "stdio", command: "node", args: "", url: "", envText: "", ...change });

  it("reads KEY=VALUE lines, skipping blank lines and lines without a key", () => {
    expect(parseEnvText("A=1\n=2\nB\n\n C = 3 \n")).toEqual({ A: "1", C: "3" });
    expect(parseEnvText("URL=http://h/?a=b")).toEqual({ URL: "http://h/?a=b" });
  });

  it.each<[string, Partial<McpDraft>, string]>([
    ["no name", { name: " " }, "invalid"],
    ["stdio without a command", { command: "" }, "invalid"],
    ["http with an ftp URL", { transport: "http", url: "ftp://h/x" }, "invalid"],
    ["an existing name", { name: "old" }, "duplicate"],
  ])("refuses %s", (_, change, reason) => {
    expect(serverFromDraft(draft(change), [{ name: "old", transport: "stdio", enabled: true }])).toEqual({ ok: false, reason });
  });

  it("builds the new server with only the fields its transport uses", () => {
    expect(serverFromDraft(draft({ name: " fs ", args: " -y  @m/fs ", envText: "K=v" }), [])).toEqual({
      ok: true,
      server: { name: "fs", transport: "stdio", command: "node", args: ["-y", "@m/fs"], env: { K: "v" }, enabled: true, status: "connected", level: "project" },
    });
    expect(serverFromDraft(draft({ transport: "http", url: "https://h/mcp", command: "ignored" }), [])).toEqual({
      ok: true,
      server: { name: "s", transport: "http", url: "https://h/mcp", enabled: true, status: "connected", level: "project" },
    });
  });
});
