import { describe, expect, it } from "vitest";
import { convertPart, isValidImage } from "../../../src/conversation/session";
import { ev, feed, makeStore } from "./sessionStoreSupport";

const sha = "a".repeat(64);
const image = { mime: "image/png", path: "/p.png", name: "p.png", size: 0, sha256: sha, assetId: sha, url: "/asset" };

describe("session records", () => {
  it.each([
    [{ id: "1", kind: "text", text: "hi" }, { id: "1", kind: "text", text: "hi" }],
    [{ id: "2", kind: "tool", toolCallId: "c" }, { id: "2", kind: "tool", toolCallId: "c" }],
    [
      { id: "3", kind: "compaction", reason: "auto", summary: "s", tokensBefore: "9" },
      { id: "3", kind: "compaction", compactionReason: "auto", summary: "s" },
    ],
    [{ id: "4", kind: "command", command: "/x", output: "done" }, { id: "4", kind: "command", command: "/x", text: "done" }],
    [{ id: "5", kind: "redactedThinking", data: "secret" }, { id: "5", kind: "redactedThinking" }],
    [{ id: "6", kind: "mystery" }, null],
    [{ id: "7", kind: "image", image: { mime: "image/png" } }, { id: "7", kind: "image", attachment: { mime: "image/png" } }],
  ])("converts %j", (raw, part) => expect(convertPart(raw)).toEqual(part));

  it.each([
    [image, true],
    [{ ...image, mime: "text/plain" }, false],
    [{ ...image, path: "" }, false],
    [{ ...image, size: -1 }, false],
    [{ ...image, sha256: sha.toUpperCase(), assetId: sha.toUpperCase() }, false],
    [{ ...image, assetId: "b".repeat(64) }, false],
    [{ ...image, url: null }, false],
  ])("judges image %# valid: %s", (descriptor, valid) => expect(isValidImage(descriptor)).toBe(valid));

  it("reads a history tool without its result as running while the pending interaction waits on it", () => {
    const { store } = makeStore();
    store.internals.state.tools.set("c1", { toolCallId: "c1", tool: "ask", status: "error", error: "missing", historyResultMissing: true });
    expect(store.getTool("c1")).toMatchObject({ status: "error", error: "missing" });
    feed(store, [ev("session.state", { pendingInteractionCount: 1, pendingInteraction: { title: "Pick" }, currentTool: { toolCallId: "c1" } })]);
    expect(store.getTool("c1")!.status).toBe("running");
    expect(store.getTool("c1")).not.toHaveProperty("error");
    store.internals.state.finishedAsks.add("c1");
    expect(store.getTool("c1")!.status).toBe("error");
  });
});
