// The storage section's decisions: where a move may go, how sizes read, how a move shows, and
// what the daemon's answers and errors become.
import { describe, expect, it } from "vitest";
import {
  appStoragePath,
  canResumeMove,
  checkDestination,
  cleanupApps,
  currentFreeBytes,
  formatBytes,
  moveDisplayState,
  readDaemonJson,
  readStorageStatus,
  storageErrorKey,
} from "../../../../src/workspace/settings/storage/storageModel";

const move = (phase: string, error = "") => ({ phase, error, copiedBytes: null, verifiedFiles: null });

describe("storage destination", () => {
  it.each([
    ["D:/data", "/home/u/data", null],
    ["\\\\server\\share", "/home/u/data", null],
    ["/mnt/data", "/home/u/data", null],
    ["data", "/home/u/data", "notAbsolute"],
    ["C:data", "/home/u/data", "notAbsolute"],
    ["   ", "/home/u/data", "empty"],
    ["C:\\Data\\", "c:/data", "sameAsCurrent"],
    ["\\\\Server\\Share\\", "\\\\server\\share", "sameAsCurrent"],
    ["/home/u/data//", "/home/u/data", "sameAsCurrent"],
    // POSIX paths keep their case: these are two folders.
    ["/Data", "/data", null],
  ])("%s against %s → %s", (destination, root, problem) => {
    expect(checkDestination(destination, root)).toBe(problem);
  });
});

describe("sizes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KiB"],
    [1536, "1.5 KiB"],
    [150 * 1024 ** 2, "150 MiB"],
    [99.94 * 1024 ** 3, "99.9 GiB"],
    [5 * 1024 ** 5, "5120 TiB"],
    [-1, "—"],
    [null, "—"],
    [Number.NaN, "—"],
  ])("%s bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("move state", () => {
  it.each([
    [null, "idle", false],
    [move(""), "idle", false],
    [move("waiting"), "moving", false],
    [move("switching"), "moving", false],
    [move("done"), "done", false],
    [move("cancelled"), "interrupted", true],
    [move("failed", "cancelled"), "interrupted", true],
    [move("failed", "copy_failed"), "failed", true],
    [move("failed", "insufficient_disk_space"), "failed", false],
  ])("%o shows %s (resumable: %s)", (value, state, resumable) => {
    expect(moveDisplayState(value)).toBe(state);
    expect(canResumeMove(value)).toBe(resumable);
  });

  it("reads both status forms and the current root's free space", () => {
    expect(readStorageStatus({ location: { root: "/a", previousRoots: ["/old", 3] }, move: { phase: "copying", copiedBytes: 10 } })).toEqual({
      root: "/a",
      previousRoots: ["/old"],
      move: { phase: "copying", error: "", copiedBytes: 10, verifiedFiles: null },
    });
    expect(readStorageStatus({ root: "/legacy" })).toEqual({ root: "/legacy", previousRoots: [], move: null });
    expect(currentFreeBytes({ inventory: { roots: [{ role: "previous", freeBytes: 1 }, { role: "current", freeBytes: 2048 }] } })).toBe(2048);
    expect(currentFreeBytes({})).toBeNull();
  });
});

describe("daemon answers", () => {
  const answer = (status: number, body: string) => new Response(body, { status });
  it.each([
    [answer(409, JSON.stringify({ error: "insufficient_disk_space", message: "no room" })), "insufficient_disk_space"],
    [answer(400, JSON.stringify({ message: "bad destination" })), "bad destination"],
    [answer(502, "gateway down"), "gateway down"],
    [answer(500, ""), "http_500"],
  ])("a refusal becomes an error named by the body", async (response, message) => {
    await expect(readDaemonJson(response)).rejects.toThrow(message);
  });

  it("maps error codes to their texts, a leading Error: removed", () => {
    expect(storageErrorKey(new Error("insufficient_disk_space"))).toBe("storage.error.insufficientDiskSpace");
    expect(storageErrorKey("Error: uninstall_before_purge ")).toBe("storage.error.uninstallBeforePurge");
    expect(storageErrorKey(new Error("resource_generation_changed"))).toBe("storage.error.generationChanged");
    expect(storageErrorKey(new Error("http_500"))).toBe("storage.error.unknown");
  });
});

describe("apps for cleanup", () => {
  it("lists the entries with a manifest id, labelled by name and id", () => {
    expect(cleanupApps([{ manifest: { id: "demo.app", name: "演示" } }, { manifest: { id: "notes" } }, { manifest: {} }, null])).toEqual([
      { id: "demo.app", label: "演示 (demo.app)" },
      { id: "notes", label: "notes (notes)" },
    ]);
  });

  it("encodes an app id into its path and refuses one that is no app id", () => {
    expect(appStoragePath("demo.app", "purge")).toBe("/storage/data/demo.app/purge");
    expect(appStoragePath("demo.app", "cache")).toBe("/storage/cache/demo.app/clear");
    for (const id of ["a/../b", "..", "", "a b", "%2e%2e"]) expect(appStoragePath(id, "purge")).toBeNull();
  });
});
