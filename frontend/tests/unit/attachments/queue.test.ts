import { describe, expect, it } from "vitest";
import {
  AttachmentError,
  clipboardSourcePaths,
  createAttachmentQueue,
  pairSourcePaths,
  type Attachment,
  type AttachmentQueueHost,
} from "../../../src/foundation/attachments";
import { installFakeShell } from "../support/fakeShell";

const MiB = 1_048_576;
const fakeFile = (name: string, size: number, type = "") => ({ name, size, type }) as unknown as File;

interface Deferred {
  file: File;
  signal: AbortSignal;
  resolve(): void;
  reject(error: unknown): void;
}

/** A draft whose uploads and image reads wait until the test releases them. */
function draft() {
  const held: Attachment[] = [];
  const errors: Array<{ code: string; file?: string }> = [];
  const pendingCounts: number[] = [];
  const calls: Deferred[] = [];
  let scope = 1;
  const hold = (kind: string) => (file: File, signal: AbortSignal) =>
    new Promise<never>((resolve, reject) => {
      calls.push({
        file,
        signal,
        resolve: () => resolve((kind === "embedded" ? kind : { mime: kind, name: file.name, size: file.size, url: kind }) as never),
        reject,
      });
    });
  const host: AttachmentQueueHost = {
    count: () => held.length,
    append: (attachment) => held.push(attachment),
    error: (error, file) => errors.push({ code: error instanceof AttachmentError ? error.code : String(error), ...(file ? { file: file.name } : {}) }),
    pending: (count) => pendingCounts.push(count),
    scope: () => scope,
    upload: hold("uploaded") as AttachmentQueueHost["upload"],
    readImage: hold("embedded") as AttachmentQueueHost["readImage"],
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  /** Releases the oldest waiting call and lets the queue move on. */
  const next = async () => {
    await settle();
    calls.shift()!.resolve();
    await settle();
  };
  return { host, held, errors, pendingCounts, calls, settle, next, newDraft: () => (scope += 1) };
}

describe("attachment queue", () => {
  it("takes six of eight files, reports full once, and counts down as each completes", async () => {
    const d = draft();
    const queue = createAttachmentQueue(d.host);
    queue.add([...Array(8).keys()].map((i) => fakeFile(`f${i}.md`, 10)));
    expect(d.errors).toEqual([{ code: "attachment.full" }]);
    for (let i = 0; i < 6; i += 1) await d.next();
    expect(d.held.map((a) => a.name)).toEqual(["f0.md", "f1.md", "f2.md", "f3.md", "f4.md", "f5.md"]);
    expect(d.pendingCounts).toEqual([6, 5, 4, 3, 2, 1, 0]);
    queue.add([fakeFile("late.md", 1)]);
    expect(d.errors).toHaveLength(2);
    expect(d.calls).toHaveLength(0);
  });

  it("embeds images of 1 byte to 8 MiB and uploads everything else", async () => {
    const d = draft();
    createAttachmentQueue(d.host).add([
      fakeFile("one.png", 1),
      fakeFile("limit.PNG", 8 * MiB),
      fakeFile("empty.png", 0),
      fakeFile("big.png", 8 * MiB + 1),
      fakeFile("small.txt", 1, "text/plain"),
    ]);
    for (let i = 0; i < 5; i += 1) await d.next();
    expect(d.held.map((a) => `${a.name}:${a.url}`)).toEqual([
      "one.png:embedded",
      "limit.PNG:embedded",
      "empty.png:uploaded",
      "big.png:uploaded",
      "small.txt:uploaded",
    ]);
  });

  it("runs batches one after another and reports a file's failure without stopping its batch", async () => {
    const d = draft();
    const queue = createAttachmentQueue(d.host);
    queue.add([fakeFile("a.md", 1), fakeFile("huge.md", 524_288_001)]);
    queue.add([fakeFile("b.md", 1)]);
    await d.settle();
    expect(d.calls.map((c) => c.file.name)).toEqual(["a.md"]);
    await d.next();
    expect(d.errors).toEqual([{ code: "attachment.too_large", file: "huge.md" }]);
    expect(d.calls.map((c) => c.file.name)).toEqual(["b.md"]);
    d.calls[0]!.reject(new Error("boom"));
    await d.settle();
    expect(d.errors.at(-1)).toEqual({ code: "Error: boom", file: "b.md" });
    expect(d.held.map((a) => a.name)).toEqual(["a.md"]);
    expect(d.pendingCounts.at(-1)).toBe(0);
  });

  it("cancel aborts the running batch silently and frees every place", async () => {
    const d = draft();
    const queue = createAttachmentQueue(d.host);
    queue.add([fakeFile("a.md", 1), fakeFile("b.md", 1)]);
    await d.settle();
    const running = d.calls.shift()!;
    queue.cancel();
    expect(running.signal.aborted).toBe(true);
    expect(d.pendingCounts.at(-1)).toBe(0);
    running.reject(new AttachmentError("attachment.cancelled"));
    await d.settle();
    expect(d.errors).toEqual([]);
    expect(d.held).toEqual([]);
    expect(d.calls).toHaveLength(0);
    queue.add([fakeFile("c.md", 1)]);
    await d.next();
    expect(d.held.map((a) => a.name)).toEqual(["c.md"]);
    queue.dispose();
    queue.add([fakeFile("d.md", 1)]);
    await d.settle();
    expect(d.calls).toHaveLength(0);
  });

  it("a new draft stops the batch from appending and gives its places back", async () => {
    const d = draft();
    const queue = createAttachmentQueue(d.host);
    queue.add([fakeFile("a.md", 1), fakeFile("b.md", 1), fakeFile("c.md", 1)]);
    await d.settle();
    d.newDraft();
    await d.next();
    expect(d.held).toEqual([]);
    expect(d.calls).toHaveLength(0);
    expect(d.pendingCounts.at(-1)).toBe(0);
    queue.add([...Array(6).keys()].map((i) => fakeFile(`n${i}.md`, 1)));
    expect(d.errors).toEqual([]);
  });

  it("gives each file its path when the records match and attaches without paths otherwise", async () => {
    const d = draft();
    const queue = createAttachmentQueue(d.host);
    const files = [fakeFile("a.md", 1), fakeFile("b.md", 2)];
    queue.add(files, { sourcePaths: async () => [{ path: "/x/a.md", name: "a.md", size: 1 }, { path: "/x/b.md", name: "b.md", size: 2 }] });
    await d.next();
    await d.next();
    expect(d.held.map((a) => a.sourcePath)).toEqual(["/x/a.md", "/x/b.md"]);

    queue.add([fakeFile("c.md", 1)], { sourcePaths: async () => { throw new Error("no clipboard"); } });
    await d.next();
    expect(d.held[2]!.sourcePath).toBeUndefined();
  });
});

it.each([
  ["one wrong size", [{ path: "/a", name: "a", size: 1 }, { path: "/b", name: "b", size: 3 }]],
  ["a relative path", [{ path: "a", name: "a", size: 1 }, { path: "/b", name: "b", size: 2 }]],
  ["a NUL in a path", [{ path: "/a\0", name: "a", size: 1 }, { path: "/b", name: "b", size: 2 }]],
  ["a record too few", [{ path: "/a", name: "a", size: 1 }]],
  ["a record that is a bare path", ["/a", { path: "/b", name: "b", size: 2 }]],
  ["no list", null],
])("path records with %s give no file a path", (_name, records) => {
  expect(pairSourcePaths([fakeFile("a", 1), fakeFile("b", 2)], records)).toEqual([undefined, undefined]);
});

describe("pasted files", () => {
  it("take their paths from the shell's clipboard records", async () => {
    const host = globalThis as unknown as { window?: unknown };
    host.window = globalThis;
    const shell = installFakeShell({
      desktop_clipboard_file_paths: [
        { path: "/home/u/a.md", name: "a.md", size: 1 },
        { path: "/home/u/b.md", name: "b.md", size: 2 },
      ],
    });
    try {
      const d = draft();
      createAttachmentQueue(d.host).add([fakeFile("a.md", 1), fakeFile("b.md", 2)], { sourcePaths: clipboardSourcePaths });
      await d.next();
      await d.next();
      expect(d.held.map((a) => a.sourcePath)).toEqual(["/home/u/a.md", "/home/u/b.md"]);
    } finally {
      shell.remove();
      delete host.window;
    }
  });
});
