import { describe, expect, it } from "vitest";
import { createFileGrants, manifestAllows, normaliseAbsolutePath } from "../../../src/apps/bridge/fileAccess";

describe("lexical path normalisation", () => {
  it.each([
    ["/home/u/picked/../x", "/home/u/x"],
    ["/home/u/./docs//a.txt", "/home/u/docs/a.txt"],
    ["//home/u/docs/", "/home/u/docs"],
    ["/../../etc/passwd", "/etc/passwd"],
    ["/", "/"],
    ["/home/u/a\\..\\b", "/home/u/a\\..\\b"],
    ["home/u/a.txt", null],
    ["~/.ssh/id_rsa", null],
    ["", null],
    ["/home/u/a\0b", null],
    [42, null],
  ])("posix %j → %j", (path, normal) => {
    expect(normaliseAbsolutePath(path, "posix")).toBe(normal);
  });

  it.each([
    ["C:\\Users\\me\\picked\\..\\x.txt", "C:\\Users\\me\\x.txt"],
    ["c:/Users/me/./docs//a.txt", "C:\\Users\\me\\docs\\a.txt"],
    ["\\\\server\\share\\dir\\..\\..\\..\\f", "\\\\server\\share\\f"],
    ["C:\\a\\file.txt.", null],
    ["C:\\a\\...\\b", null],
    ["C:\\a\\f.txt:stream", null],
    ["\\\\?\\C:\\a\\..\\b", null],
    ["\\\\.\\PhysicalDrive0", null],
    ["/Users/me/a.txt", null],
    ["C:relative", null],
  ])("windows %j → %j", (path, normal) => {
    expect(normaliseAbsolutePath(path, "windows")).toBe(normal);
  });
});

describe("file grants of one frame", () => {
  it("grants picked files for both operations, save-file picks for writing, and only what lies under a picked folder", () => {
    const grants = createFileGrants("posix");
    grants.recordPick("pick-file", "/home/u/picked.txt");
    grants.recordPick("save-file", "/home/u/out.txt");
    grants.recordPick("pick-folder", "/home/u/docs/");
    grants.recordPick("something-else", "/home/u/other.txt");
    const table: Array<[string, "read" | "write", boolean]> = [
      ["/home/u/picked.txt", "read", true],
      ["/home/u/picked.txt", "write", true],
      ["/home/u/out.txt", "read", false],
      ["/home/u/out.txt", "write", true],
      ["/home/u/docs/sub/n.txt", "read", true],
      ["/home/u/docs", "read", false],
      ["/home/u/docs2/n.txt", "read", false],
      ["/home/u/other.txt", "read", false],
    ];
    expect(table.map(([path, operation]) => grants.allows(path, operation))).toEqual(table.map(([, , allowed]) => allowed));
    grants.grantFile("/home/u/other.txt", "read");
    expect([grants.allows("/home/u/other.txt", "read"), grants.allows("/home/u/other.txt", "write")]).toEqual([true, false]);
  });

  it("compares Windows paths without regard to case", () => {
    const grants = createFileGrants("windows");
    grants.recordPick("pick-folder", "C:\\Users\\Me\\Docs");
    expect(grants.allows("C:\\USERS\\me\\docs\\a.txt", "write")).toBe(true);
    expect(grants.allows("C:\\Users\\Me\\Docs2\\a.txt", "write")).toBe(false);
  });
});

it.each([
  [{ permissions: { read: true } }, [true, false]],
  [{ permissions: { read: ["~/Documents"], write: [] } }, [true, false]],
  [{ permissions: { read: "yes", write: 1 } }, [false, false]],
  [{ permissions: ["read", "write"] }, [false, false]],
  [{}, [false, false]],
])("the manifest %j allows [read, write] = %j", (manifest, allowed) => {
  expect([manifestAllows(manifest, "read"), manifestAllows(manifest, "write")]).toEqual(allowed);
});
