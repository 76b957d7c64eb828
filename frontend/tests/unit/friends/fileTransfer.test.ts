// Friend file transfer against the fake daemon: hashing refuses too-large files before any work
// and always ends its worker; uploads go in 2 MiB blocks from the daemon's position, are checked
// by the daemon's SHA-256, and fail on an acknowledgement that does not advance; in the shell a
// picked path is inspected by the daemon instead of uploaded.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { createRoot } from "solid-js";
import { beforeAll, describe, expect, it } from "vitest";
import { createFileCompose } from "../../../src/friends/files/fileCompose";
import { fileErrorTextKey } from "../../../src/friends/files/fileTexts";
import { hashFile, type HashWorker } from "../../../src/friends/files/hashFile";
import { uploadFriendFile } from "../../../src/friends/files/uploadFriendFile";
import { FRIEND_ATTACHMENT_MAX_BYTES } from "../../../src/friends/protocol/sizes";
import { resetFriendsUi } from "../../../src/friends/workspace/uiState";
import type { FakeServices } from "../../support/fakeServices";
import { useFriendsBed } from "./friendsBed";

const MIB = 1024 * 1024;
const bed = useFriendsBed();
let fakes: FakeServices;
beforeAll(() => {
  fakes = bed.fakes;
});

/** A worker stand-in that answers what `reply` posts once it gets the file. */
function fakeWorker(reply: (worker: HashWorker) => void) {
  const seen = { started: 0, terminated: 0 };
  const create = (): HashWorker => {
    seen.started += 1;
    const worker: HashWorker = {
      onmessage: null,
      onerror: null,
      postMessage: () => queueMicrotask(() => reply(worker)),
      terminate: () => void (seen.terminated += 1),
    };
    return worker;
  };
  return { create, seen };
}
const post = (worker: HashWorker, data: unknown) => worker.onmessage?.({ data } as MessageEvent);
const sized = (size: number) => ({ size }) as Blob;
const codeOf = (pending: Promise<unknown>) => pending.then(() => "resolved", (error: { code?: string }) => error.code);

/** Hashes in the test's own thread, as the worker would. */
const hashHere = (async (file: Blob, _signal?: AbortSignal, progress?: (bytes: number) => void) => {
  const digest = bytesToHex(sha256(new Uint8Array(await file.arrayBuffer())));
  progress?.(file.size);
  return digest;
}) as typeof hashFile;

describe("hashFile", () => {
  it("starts the worker for 10 GiB and refuses one byte more before starting it", async () => {
    const worker = fakeWorker((w) => post(w, { type: "done", sha256: "a".repeat(64) }));
    expect(await hashFile(sized(FRIEND_ATTACHMENT_MAX_BYTES), undefined, undefined, worker.create)).toBe("a".repeat(64));
    expect(await codeOf(hashFile(sized(FRIEND_ATTACHMENT_MAX_BYTES + 1), undefined, undefined, worker.create))).toBe("friend_attachment_too_large");
    expect(worker.seen).toEqual({ started: 1, terminated: 1 });
  });

  it.each([
    ["a done message without 64 hex digits", (w: HashWorker) => post(w, { type: "done", sha256: "ABC" }), "friend_attachment_source_invalid"],
    ["the worker's error message", (w: HashWorker) => post(w, { type: "error" }), "friend_attachment_source_unavailable"],
    ["a worker that fails to run", (w: HashWorker) => w.onerror?.(new Event("error")), "friend_attachment_source_unavailable"],
  ])("maps %s and ends the worker", async (_name, reply, code) => {
    const worker = fakeWorker(reply);
    expect(await codeOf(hashFile(sized(10), undefined, undefined, worker.create))).toBe(code);
    expect(worker.seen.terminated).toBe(1);
  });

  it("reports progress and ends the worker on abort as cancelled", async () => {
    const control = new AbortController();
    const progress: number[] = [];
    const worker = fakeWorker((w) => {
      post(w, { type: "progress", bytes: 2 * MIB });
      control.abort();
    });
    expect(await codeOf(hashFile(sized(4 * MIB), control.signal, (bytes) => progress.push(bytes), worker.create))).toBe("friend_attachment_cancelled");
    expect(progress).toEqual([2 * MIB]);
    expect(worker.seen.terminated).toBe(1);
    expect(fileErrorTextKey("friend_attachment_cancelled")).toBe("cancelled");
  });
});

describe("uploadFriendFile against the fake daemon", () => {
  const blocks = async () => (await fakes.requests("daemon")).filter((r) => /\/uploads\/[^/]+\/block\//.test(r.path));
  const uploadState = async () => ((await bed.state()) as unknown as { files: { uploads: Array<{ sha256: string; confirmed: string | null; state: string }> } }).files.uploads;

  it("sends 5 MiB as blocks of 2, 2 and 1 MiB from the daemon's position, confirmed by its SHA-256", async () => {
    const bytes = new Uint8Array(5 * MIB).map((_, i) => (i * 31) % 251);
    const file = new File([bytes], "report.mov");
    const phases: string[] = [];
    const done = await uploadFriendFile(file, new AbortController().signal, (phase, fraction) => phases.push(`${phase}:${fraction.toFixed(1)}`), { hash: hashHere });
    expect(done).toMatchObject({ name: "report.mov", size: 5 * MIB, kind: "video", mime: "video/quicktime" });
    const sent = await blocks();
    expect(sent.map((r) => [r.path.split("/").at(-1), (r.body as { length: number }).length])).toEqual([["0", 2 * MIB], ["64", 2 * MIB], ["128", MIB]]);
    expect(sent.every((r) => r.headers["content-type"] === "application/octet-stream")).toBe(true);
    const [upload] = await uploadState();
    expect(upload).toMatchObject({ state: "ready", confirmed: bytesToHex(sha256(bytes)), sha256: bytesToHex(sha256(bytes)) });
    expect(phases.at(-1)).toBe("uploading:1.0");
    expect(phases).toContain("uploading:0.4");
  });

  it("finishes an empty file with no block, hashing progress at 1", async () => {
    const phases: Array<[string, number]> = [];
    const done = await uploadFriendFile(new File([], "empty.txt"), new AbortController().signal, (phase, fraction) => phases.push([phase, fraction]), { hash: hashHere });
    expect(done).toMatchObject({ size: 0, kind: "file", mime: "application/octet-stream" });
    expect(phases[0]).toEqual(["hashing", 1]);
    expect(await blocks()).toEqual([]);
    expect((await fakes.requests("daemon")).some((r) => r.path === "/frends/reception/uploads/finish")).toBe(true);
    expect((await uploadState())[0]!.state).toBe("ready");
  });

  it("fails with friend_attachment_invalid_ack when nextIndex does not grow, and stops when aborted", async () => {
    await fakes.control("daemon", "friends/files", { badAck: "stall" });
    const file = new File([new Uint8Array(3 * MIB)], "a.bin");
    expect(await codeOf(uploadFriendFile(file, new AbortController().signal, undefined, { hash: hashHere }))).toBe("friend_attachment_invalid_ack");
    expect(await blocks()).toHaveLength(1);

    await fakes.control("daemon", "friends/files", { badAck: null });
    const control = new AbortController();
    const aborted = uploadFriendFile(file, control.signal, (phase) => phase === "uploading" && control.abort(), { hash: hashHere });
    expect(await codeOf(aborted)).toBe("friend_attachment_cancelled");
    expect(await blocks()).toHaveLength(2);
  });
});

describe("picking a file in the shell", () => {
  it("asks the shell's pick-file dialog (media filter), inspects the path and adds it ready; a cancel adds nothing", async () => {
    const picked: Array<string | null> = ["/home/me/旅行.mp4", null, "/home/me/huge.iso"];
    bed.useDaemonAt(fakes.addresses.daemon!.url, { desktop_fs_dialog: () => picked.shift() ?? null });
    await fakes.control("daemon", "friends/files", {
      inspect: { "/home/me/旅行.mp4": { name: "旅行.mp4", size: 3 * MIB, kind: "video", mime: "video/mp4" }, "/home/me/huge.iso": { name: "huge.iso", size: 1024 ** 3 + 1 } },
    });
    let dispose!: () => void;
    const files = createRoot((end) => {
      dispose = end;
      return createFileCompose({ conversation: () => "person:20002", limit: () => 1024 ** 3, enabled: () => true, replying: () => false, shared: () => true, language: () => "zh-CN" });
    });
    await files.pick(true);
    expect(files.chosen().map((f) => [f.name, f.path, f.state, f.kind])).toEqual([["旅行.mp4", "/home/me/旅行.mp4", "ready", "video"]]);
    const [dialog] = bed.shellCalls().filter((call) => call.cmd === "desktop_fs_dialog");
    expect(dialog!.args).toEqual({
      mode: "pick-file",
      title: "选择文件",
      filters: [{ name: "Images / Video / Audio", extensions: ["png", "jpg", "jpeg", "gif", "webp", "avif", "mp4", "webm", "mov", "mp3", "wav", "m4a", "ogg", "aac", "flac", "opus"] }],
    });
    await files.pick(false);
    expect(files.chosen()).toHaveLength(1);
    await files.pick(false);
    expect(files.chosen()).toHaveLength(1);
    expect(files.error()).toBe("每个文件最多 1 GiB");
    expect(bed.shellCalls().filter((call) => call.cmd === "desktop_fs_dialog").at(-1)!.args).toEqual({ mode: "pick-file", title: "选择文件" });
    dispose();
    resetFriendsUi();
  });
});
