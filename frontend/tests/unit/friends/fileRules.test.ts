// The file transfer's rules: which text a failure shows, sizes as the storage panel writes them,
// the status label of an attachment, kinds by name, and the voice-note file name.
import { describe, expect, it } from "vitest";
import { attachmentStatusKey } from "../../../src/friends/files/attachmentActions";
import { firstFrameUrl } from "../../../src/friends/files/attachmentStream";
import { previewKindOf, uploadKindOf } from "../../../src/friends/files/fileKinds";
import { fileErrorTextKey, fileText, formatBytes } from "../../../src/friends/files/fileTexts";
import { recordingExtension, voiceFileName } from "../../../src/friends/files/voiceNote";

describe("file texts", () => {
  it.each([
    ["friend_attachment_cleared", "cleared"],
    ["friend_attachment_cache_in_use", "cacheInUse"],
    ["friend_attachment_cancelled", "cancelled"],
    ["friend_attachment_preview_too_large", "saveFirst"],
    ["friend_attachment_too_large", "tooLarge"],
    ["friend_attachment_source_changed", "sourceChanged"],
    ["friend_attachment_source_unavailable", "sourceMissing"],
    ["friend_permission_changed", "permissionDenied"],
    ["friend_attachment_not_shared", "unshared"],
    ["friend_direct_quota", "remoteQuota"],
    ["friend_direct_quota_x", "quota"],
    ["friend_outbox_full", "quota"],
    ["friend_disk_full", "diskFull"],
    ["friend_attachment_not_found", "missing"],
    ["friend_attachment_invalid_ack", "failedHint"],
  ])("%s shows %s", (code, key) => {
    expect(fileErrorTextKey({ code })).toBe(key);
  });

  it("names the limit in GiB in both languages", () => {
    expect(fileText("zh", "tooLarge", 1)).toBe("每个文件最多 1 GiB");
    expect(fileText("en-US", "tooLarge")).toBe("Maximum file size is 10 GiB");
    expect(fileText("zh-TW", "tooMany")).toBe("每条消息最多 8 个文件");
  });

  it.each([
    [1023, "1023 B"],
    [1024, "1.0 KiB"],
    [1536, "1.5 KiB"],
    [5 * 1024 ** 2, "5.0 MiB"],
    [3 * 1024 ** 3, "3.00 GiB"],
  ])("writes %i bytes as %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("attachments", () => {
  it.each([
    [{ direction: "in", state: { state: "ready" }, saved: true }, "saved"],
    [{ direction: "in", state: { state: "ready" }, saved: false }, "downloaded"],
    [{ direction: "in", kind: "person.text", state: {}, saved: false }, "available"],
    [{ direction: "out", state: { state: "failed", error: "friend_disk_full" }, saved: false }, "diskFull"],
    [{ direction: "out", state: { state: "sending" }, saved: false }, "sending"],
    [{ direction: "out", state: { state: "mystery" }, saved: false }, "waiting"],
  ])("labels %j as %s", (input, key) => {
    expect(attachmentStatusKey(input)).toBe(key);
  });

  it("tells kinds by name first, then kind and type", () => {
    expect(uploadKindOf("A.JPG")).toEqual({ kind: "image", mime: "image/jpeg" });
    expect(uploadKindOf("notes.mp3")).toEqual({ kind: "file", mime: "application/octet-stream" });
    expect([
      previewKindOf({ name: "x.svg" }),
      previewKindOf({ name: "clip", kind: "video" }),
      previewKindOf({ name: "v.weba" }),
      previewKindOf({ name: "page", mime: "text/html" }),
      previewKindOf({ name: "deck.PPTX" }),
      previewKindOf({ name: "a.zip" }),
    ]).toEqual(["image", "video", "audio", "html", "ppt", "other"]);
    expect([firstFrameUrl("http://127.0.0.1/s/1"), firstFrameUrl("blob:x"), firstFrameUrl("http://h/s#a")]).toEqual(["http://127.0.0.1/s/1#t=0.001", "blob:x", "http://h/s#a"]);
  });

  it("names voice notes by the local time and keeps unconverted recordings in their type", () => {
    expect(voiceFileName(new Date(2026, 0, 5, 7, 8, 9), "wav")).toBe("voice-20260105-070809.wav");
    expect(["audio/ogg;codecs=opus", "audio/mp4", "audio/webm"].map(recordingExtension)).toEqual(["ogg", "m4a", "weba"]);
  });
});
