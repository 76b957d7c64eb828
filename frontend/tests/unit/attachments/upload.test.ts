import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { agentApi } from "../../../src/foundation/engine";
import {
  AttachmentError,
  MAX_UPLOAD_BYTES,
  attachmentMime,
  engineUploadSteps,
  uploadAttachment,
  uploadPromptAttachment,
} from "../../../src/foundation/attachments";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

const host = globalThis as unknown as { window?: unknown; __ZUVI_DESKTOP__?: { engineUrl?: string } };
const MiB = 1_048_576;
let fakes: FakeServices;

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  host.window = globalThis;
  host.__ZUVI_DESKTOP__ = { engineUrl: fakes.addresses.engine!.url };
  resetDesktopRuntimeForTests();
  await fakes.control("engine", "reset", {});
});
afterEach(() => {
  delete host.__ZUVI_DESKTOP__;
  delete host.window;
});

const code = (promise: Promise<unknown>) =>
  promise.then(
    () => "resolved",
    (error: unknown) => (error instanceof AttachmentError ? error.code : String(error)),
  );
const uploadRequests = async () =>
  (await fakes.requests("engine")).filter((request) => request.path.startsWith("/agent/asset/"));

it.each([
  [{ type: "image/png; charset=x", name: "a.txt" }, "image/png"],
  [{ type: "", name: "PHOTO.JPeG" }, "image/jpeg"],
  [{ type: "", name: "scan.TIF" }, "image/tiff"],
  [{ type: "", name: "logo.svg" }, "image/svg+xml"],
  [{ type: "", name: "shot.heic" }, "image/heic"],
  [{ type: "", name: "notes.md" }, "application/octet-stream"],
  [{ type: "", name: "png" }, "application/octet-stream"],
])("the type of %j is %s", (file, mime) => {
  expect(attachmentMime(file)).toBe(mime);
});

describe("chunked upload to the engine", () => {
  it("uploads a 9 MiB PNG in 1 MiB chunks and resolves its staging reference, asset id and image URL", async () => {
    expect(agentApi.uploadPromptAttachment).toBe(uploadPromptAttachment);
    const file = new File([new Uint8Array(9 * MiB + 5)], "big.png", { type: "image/png" });
    const attachment = await uploadPromptAttachment(file);
    expect(attachment).toMatchObject({ mime: "image/png", name: "big.png", size: 9 * MiB + 5 });
    expect(attachment.stagingRef).toMatch(/^staging:[0-9a-f]{24}$/);
    expect(attachment.assetId).toMatch(/^[0-9a-f]{64}$/);
    expect(attachment.url).toBe(`${fakes.addresses.engine!.url}/agent/asset/${attachment.assetId}?s=1`);

    const requests = await uploadRequests();
    const chunks = requests.filter((request) => request.path === "/agent/asset/upload/chunk");
    expect(chunks.map((request) => Number(request.query.offset))).toEqual([...Array(10).keys()].map((i) => i * MiB));
    expect(chunks.map((request) => (request.body as { length: number }).length).at(-1)).toBe(5);
    expect(chunks.every((request) => request.headers["content-type"] === "application/octet-stream")).toBe(true);
    expect(requests[0]!.body).toEqual({ name: "big.png", mime: "image/png", size: 9 * MiB + 5 });
    expect(requests.find((request) => request.path === "/agent/asset/upload/complete")!.body).toMatchObject({ promote: true });
  });

  it("uploads a plain file and an empty image without an image URL or chunks to spare", async () => {
    const text = await uploadPromptAttachment(new File(["hello"], "notes.md"));
    expect(text).toEqual({ mime: "application/octet-stream", name: "notes.md", size: 5, url: "", stagingRef: expect.stringMatching(/^staging:/) });
    await fakes.control("engine", "reset", {});
    const empty = await uploadPromptAttachment(new File([], "blank.png"));
    expect(empty.assetId).toMatch(/^[0-9a-f]{64}$/);
    expect((await uploadRequests()).map((request) => request.path)).toEqual([
      "/agent/asset/upload/init",
      "/agent/asset/upload/complete",
      "/agent/asset/url",
    ]);
  });

  it.each([
    ["a wrong received count", { path: "/agent/asset/upload/chunk", body: { received: 4 } }],
    ["an upload id in upper case", { path: "/agent/asset/upload/init", body: { uploadId: "ABCDEF0123456789ABCDEF01" } }],
    ["a staging reference of 23 digits", { path: "/agent/asset/upload/complete", body: { stagingRef: `staging:${"a".repeat(23)}`, assetId: "b".repeat(64) } }],
    ["an image without its asset id", { path: "/agent/asset/upload/complete", body: { stagingRef: `staging:${"a".repeat(24)}` } }],
  ])("fails with attachment.invalid_ack on %s", async (_name, script) => {
    await fakes.control("engine", "script", { method: "POST", times: 1, ...script });
    expect(await code(uploadPromptAttachment(new File(["hello"], "x.png")))).toBe("attachment.invalid_ack");
  });

  it("fails with attachment.connection_changed when the engine address changes during the upload", async () => {
    await fakes.control("engine", "script", { method: "POST", path: "/agent/asset/upload/chunk", delayMs: 150, body: { received: 5 }, times: 1 });
    const pending = code(uploadPromptAttachment(new File(["hello"], "x.png")));
    await new Promise((resolve) => setTimeout(resolve, 50));
    host.__ZUVI_DESKTOP__!.engineUrl = "http://127.0.0.1:9";
    expect(await pending).toBe("attachment.connection_changed");
    expect((await uploadRequests()).map((request) => request.path)).not.toContain("/agent/asset/upload/complete");
  });

  it("refuses oversized files and cancelled signals before calling the engine", async () => {
    const huge = { name: "huge.bin", type: "", size: MAX_UPLOAD_BYTES + 1, slice: () => new Blob() } as unknown as File;
    expect(await code(uploadAttachment(huge, undefined, engineUploadSteps))).toBe("attachment.too_large");
    const control = new AbortController();
    control.abort();
    expect(await code(uploadAttachment(new File(["x"], "x.md"), control.signal, engineUploadSteps))).toBe("attachment.cancelled");
    expect(await uploadRequests()).toEqual([]);
  });
});
