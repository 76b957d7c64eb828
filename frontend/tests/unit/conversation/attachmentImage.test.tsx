// @vitest-environment jsdom
// A picture whose URL request is still running when its attachment changes, or when it is
// removed, must not show that late answer.
import { cleanup, render } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { AttachmentImage } from "../../../src/conversation/attachments/AttachmentImage";
import { AssetUrlCache, replaceAssetUrlCacheForTests, resolveAssetUrl } from "../../../src/conversation/attachments/assetUrlCache";
import type { PromptAttachment } from "../../../src/conversation/attachments/types";
import { resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";

let fakes: FakeServices;
const engine = () => fakes.addresses.engine!.url;
const ASSET = "a".repeat(64);
const INLINE = "data:image/png;base64,iVBORw0KGgo=";
const slowAsset: PromptAttachment = { mime: "image/png", name: "slow.png", size: 1, url: "", assetId: ASSET };
const inline: PromptAttachment = { mime: "image/png", name: "inline.png", size: 1, url: INLINE };

beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
let previous: AssetUrlCache;
beforeEach(async () => {
  (window as unknown as { __ZUVI_DESKTOP__: unknown }).__ZUVI_DESKTOP__ = { engineUrl: engine() };
  resetDesktopRuntimeForTests();
  previous = replaceAssetUrlCacheForTests(new AssetUrlCache());
  await fakes.control("engine", "reset", {});
  await fakes.control("engine", "script", {
    method: "POST",
    path: "/agent/asset/url",
    delayMs: 200,
    body: { url: `/agent/asset/${ASSET}?s=late`, expiresAt: Date.now() + 3_600_000 },
    times: 1,
  });
});
afterEach(() => {
  cleanup();
  replaceAssetUrlCacheForTests(previous);
});

it("drops the late URL of an attachment that was replaced meanwhile", async () => {
  const [attachment, setAttachment] = createSignal(slowAsset);
  const { container } = render(() => <AttachmentImage attachment={attachment()} />);
  expect(container.textContent).toBe("正在加载图像…");
  setAttachment(inline);
  expect(container.querySelector("img")?.getAttribute("src")).toBe(INLINE);
  await resolveAssetUrl(engine(), slowAsset); // joins the request the picture started
  await Promise.resolve();
  expect(container.querySelector("img")?.getAttribute("src")).toBe(INLINE);
});

it("shows the URL when it arrives for the same attachment", async () => {
  const { container } = render(() => <AttachmentImage attachment={slowAsset} />);
  await resolveAssetUrl(engine(), slowAsset);
  await Promise.resolve();
  expect(container.querySelector("img")?.getAttribute("src")).toBe(`${engine()}/agent/asset/${ASSET}?s=late`);
});
