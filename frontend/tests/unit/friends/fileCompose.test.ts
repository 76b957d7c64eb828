// The file composer's rules: the size limit (10 GiB, or the conversation's 1 GiB) and the count
// refused before any upload, uploads one after another, and why files cannot be added.
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { createFileCompose, type FileComposeDeps } from "../../../src/friends/files/fileCompose";
import { resetFriendsUi } from "../../../src/friends/workspace/uiState";

const GIB = 1024 ** 3;
const standIn = (name: string, size: number) => ({ name, size }) as File;

function composer(over: Partial<FileComposeDeps> = {}) {
  const log: string[] = [];
  let dispose!: () => void;
  const files = createRoot((end) => {
    dispose = end;
    return createFileCompose({
      conversation: () => "person:20001",
      limit: () => GIB,
      enabled: () => true,
      replying: () => false,
      shared: () => true,
      language: () => "zh-CN",
      upload: async (file, _signal, progress) => {
        log.push(`start ${file.name}`);
        progress?.("uploading", 0.5);
        await new Promise((resolve) => setTimeout(resolve, 5));
        log.push(`end ${file.name}`);
        return { uploadId: `upload-${file.name}`, name: file.name, size: file.size, kind: "file", mime: "application/octet-stream" };
      },
      ...over,
    });
  });
  return { files, log, dispose };
}

afterEach(() => resetFriendsUi());

describe("the file composer", () => {
  it("refuses a file over the conversation's 1 GiB, accepts 10 GiB where the limit is 10 GiB, and at most 8 files", () => {
    const small = composer();
    expect(small.files.add([standIn("big.iso", GIB + 1)])).toBe(false);
    expect(small.files.error()).toBe("每个文件最多 1 GiB");
    expect(small.files.chosen()).toEqual([]);
    small.dispose();

    const large = composer({ limit: () => 10 * GIB, upload: () => new Promise(() => undefined) });
    expect(large.files.add([standIn("disk.img", 10 * GIB)])).toBe(true);
    expect(large.files.chosen().map((f) => [f.name, f.state])).toEqual([["disk.img", "hashing"]]);
    expect(large.files.add([standIn("more.img", 10 * GIB + 1)])).toBe(false);
    expect(large.files.error()).toBe("每个文件最多 10 GiB");
    expect(large.files.add(Array.from({ length: 8 }, (_, n) => standIn(`${n}.txt`, 1)))).toBe(false);
    expect(large.files.error()).toBe("每条消息最多 8 个文件");
    large.dispose();
  });

  it("uploads one file after another and marks each ready with its upload id", async () => {
    const { files, log, dispose } = composer();
    files.add([standIn("a.txt", 1), standIn("b.txt", 2)]);
    await expect.poll(() => files.chosen().map((f) => f.state)).toEqual(["ready", "ready"]);
    expect(log).toEqual(["start a.txt", "end a.txt", "start b.txt", "end b.txt"]);
    expect(files.chosen().map((f) => f.uploadId)).toEqual(["upload-a.txt", "upload-b.txt"]);
    expect(files.ready()).toBe(true);
    dispose();
  });

  it.each([
    [{ enabled: () => false }, "文件传输暂不可用"],
    [{ replying: () => true }, "回复暂不支持附件"],
    [{ shared: () => false }, "对方尚未共享附件接收权限"],
  ])("tells why files cannot be added (%#)", (over, text) => {
    const { files, dispose } = composer(over);
    expect(files.allowed()).toBe(false);
    expect(files.add([standIn("a.txt", 1)])).toBe(false);
    expect(files.error()).toBe(text);
    dispose();
  });

  it("marks unfinished uploads failed when the composer goes", () => {
    const { files, dispose } = composer({ upload: () => new Promise(() => undefined) });
    files.add([standIn("slow.bin", 10)]);
    const chosen = files.chosen;
    dispose();
    expect(chosen().map((f) => [f.state, f.error])).toEqual([["failed", "failedHint"]]);
  });
});
