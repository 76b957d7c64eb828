import { describe, expect, it } from "vitest";
import { platformFamily, workspacePathKey } from "../../../src/conversation/workspacePaths/pathKey";
import { promoteRecentWorkspace } from "../../../src/conversation/workspacePaths/recents";

describe("platformFamily", () => {
  it.each([
    ["win32", "windows"],
    ["Microsoft Windows", "windows"],
    ["Mac_OS", "posix"],
    ["  Darwin ", "posix"],
    ["linux", "posix"],
    ["gnu-linux", "posix"],
    ["freebsd", "posix"],
    ["", "unknown"],
    ["Unknown", "unknown"],
    ["plan9", "unknown"],
  ])("%j is %s", (name, family) => {
    expect(platformFamily(name)).toBe(family);
  });
});

describe("workspacePathKey", () => {
  it.each([
    // [platform, a, b, same key]
    ["windows", "C:\\A\\b\\", "c:/a/b", true],
    ["win32", "D:\\Work\\Repo", "d:/work/repo/", true],
    ["posix", "/home/u/Repo", "/home/u/repo", false],
    ["linux", "/home/u/repo///", "/home/u/repo", true],
    ["unknown", "C:\\Work", "c:/work", true],
    ["unknown", "/Users/A", "/users/a", false],
  ])("on %s %j and %j share a key: %s", (platform, a, b, same) => {
    expect(workspacePathKey(a, platform) === workspacePathKey(b, platform)).toBe(same);
  });
});

describe("promoteRecentWorkspace", () => {
  it("moves a known workspace to the front without a duplicate, by its key", () => {
    const next = promoteRecentWorkspace({ recents: ["/a", "C:\\Work\\", "/b"], meta: {} }, "c:/work", "windows");
    expect(next.recents).toEqual(["c:/work", "/a", "/b"]);
    expect(next.current).toBe("c:/work");
  });

  it("keeps eight recents, dropping the oldest", () => {
    const recents = ["/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"];
    expect(promoteRecentWorkspace({ recents, meta: {} }, "/9", "posix").recents).toEqual([
      "/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7",
    ]);
  });

  it("shows a removed workspace again and deletes a meta entry left empty, without touching the input", () => {
    const meta = {
      "C:\\Old": { removed: true },
      "C:\\Pinned\\": { removed: true, pinned: 5 },
      "C:\\Other": { removed: true },
    };
    const state = { recents: [], meta };
    expect(promoteRecentWorkspace(state, "c:/old", "windows").meta).toEqual({
      "C:\\Pinned\\": { removed: true, pinned: 5 },
      "C:\\Other": { removed: true },
    });
    expect(promoteRecentWorkspace(state, "c:/pinned", "windows").meta["C:\\Pinned\\"]).toEqual({ pinned: 5 });
    expect(meta["C:\\Old"]).toEqual({ removed: true });
    expect(promoteRecentWorkspace(state, "/elsewhere", "windows").meta).toBe(meta);
  });
});
