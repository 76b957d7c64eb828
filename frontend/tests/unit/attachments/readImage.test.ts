// @vitest-environment jsdom
import { expect, it } from "vitest";
import { AttachmentError, readImageAsDataUrl } from "../../../src/foundation/attachments";

const codeOf = (promise: Promise<unknown>) =>
  promise.then(String, (error: unknown) => (error instanceof AttachmentError ? error.code : String(error)));

it("reads an image as a data URL and fails with attachment.cancelled when aborted", async () => {
  const image = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
  expect(await readImageAsDataUrl(image)).toBe("data:image/png;base64,iVBORw==");

  const before = new AbortController();
  before.abort();
  expect(await codeOf(readImageAsDataUrl(image, before.signal))).toBe("attachment.cancelled");

  const during = new AbortController();
  const reading = codeOf(readImageAsDataUrl(image, during.signal));
  during.abort();
  expect(await reading).toBe("attachment.cancelled");
});
