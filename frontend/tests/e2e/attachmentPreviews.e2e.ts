// Attachment pictures in a real browser against the fake engine: a broken asset picture is
// fetched once more with a fresh URL, a second failure offers the retry button, the chips row,
// and the window's image viewer (keys, clamping, closing, the file menu); screenshots of the
// viewer and the chips.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
const engine = () => bed.fakes.addresses.engine!.url;
const FAILED = "图片加载失败，点击重试";

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
});

async function seedAsset(rgb?: [number, number, number]): Promise<string> {
  const answer = (await bed.fakes.control("engine", "assets", rgb ? { rgb } : {})) as { assetId: string };
  return answer.assetId;
}
const failAssetLoads = (assetId: string, times: number) =>
  bed.fakes.control("engine", "script", { method: "GET", path: `/agent/asset/${assetId}`, status: 500, body: {}, times });
const urlRequests = async () =>
  (await bed.fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/asset/url").length;

async function openView(view: string, props: Record<string, unknown>, theme: "dark" | "light" = "dark"): Promise<Page> {
  const page = await bed.newPage();
  await page.setViewportSize({ width: 900, height: 560 });
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate(
    async ({ urls, view, props, theme }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme(theme);
      conversation.mount(view, props);
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, view, props, theme },
  );
  return page;
}

/** The natural widths of the view's pictures (0 while one has not loaded). */
const loadedWidths = (page: Page) =>
  page.$$eval("[data-testid=attachment-image] img", (images) =>
    (images as HTMLImageElement[]).map((image) => (image.complete ? image.naturalWidth : 0)),
  );
const imageAt = (url: string, name: string, path?: string) => ({ url, name, ...(path ? { path } : {}) });

describe("attachment pictures", () => {
  it("fetches a picture whose load failed once again with a fresh URL and shows it", async () => {
    const assetId = await seedAsset();
    await failAssetLoads(assetId, 1);
    const page = await openView("attachmentImages", { attachments: [{ mime: "image/png", url: "", name: "a.png", size: 1, assetId }] });
    await expect.poll(() => loadedWidths(page)).toEqual([240]);
    expect(await urlRequests()).toBe(2);
    await page.close();
  });

  it("offers the retry button after a second failure; the button fetches again", async () => {
    const assetId = await seedAsset();
    await failAssetLoads(assetId, 2);
    const page = await openView("attachmentImages", { attachments: [{ mime: "image/png", url: "", name: "a.png", size: 1, assetId }] });
    const status = page.getByTestId("attachment-image-status");
    await expect.poll(() => status.textContent()).toBe(FAILED);
    expect(await urlRequests()).toBe(2);
    await status.click();
    await expect.poll(() => loadedWidths(page)).toEqual([240]);
    expect(await urlRequests()).toBe(3);
    await page.close();
  });

  it("shows the retry button for an attachment with neither asset id nor URL, and an inline picture without asking", async () => {
    const dataUrl = await (async () => {
      const page = await bed.newPage();
      const url = await page.evaluate(() => {
        const canvas = Object.assign(document.createElement("canvas"), { width: 30, height: 20 });
        canvas.getContext("2d")!.fillRect(0, 0, 30, 20);
        return canvas.toDataURL("image/png");
      });
      await page.close();
      return url;
    })();
    const page = await openView("attachmentImages", {
      attachments: [
        { mime: "image/png", url: "", name: "none.png", size: 1 },
        { mime: "image/png", url: dataUrl, name: "inline.png", size: 1 },
      ],
    });
    await expect.poll(() => page.getByTestId("attachment-image-status").textContent()).toBe(FAILED);
    await expect.poll(() => loadedWidths(page)).toEqual([30]);
    expect(await urlRequests()).toBe(0);
    await page.close();
  });

  it("opens a clicked picture in the viewer with its name", async () => {
    const assetId = await seedAsset();
    const page = await openView("attachmentImages", { attachments: [{ mime: "image/png", url: "", name: "截图.png", size: 1, assetId }] });
    await expect.poll(() => loadedWidths(page)).toEqual([240]);
    await page.locator("[data-testid=attachment-image] img").click();
    await expect.poll(() => page.getByTestId("lightbox-caption").textContent()).toBe("截图.png");
    expect(await urlRequests()).toBe(1); // the click reused the cached URL
    await page.close();
  });
});

describe("image viewer", () => {
  async function openViewer(theme: "dark" | "light" = "dark") {
    const ids = [await seedAsset([214, 96, 77]), await seedAsset([76, 160, 110]), await seedAsset([80, 120, 220])];
    const items = ids.map((id, n) => imageAt(`${engine()}/agent/asset/${id}`, `图${n + 1}.png`, n === 1 ? "/work/登录页/图2.png" : undefined));
    const page = await openView("attachmentImages", { attachments: [] }, theme);
    const open = (url: string, options: Record<string, unknown>) =>
      page.evaluate(({ url, options }) => window.__harness.attachments.openImageLightbox(url, undefined, options), { url, options });
    const shown = () => page.evaluate(() => window.__harness.attachments.imageLightboxState()?.index ?? null);
    return { page, items, open, shown };
  }

  it("wraps around with the arrow keys, clamps the index, starts at the first for an unknown URL and closes on Escape", async () => {
    const { page, items, open, shown } = await openViewer();
    await open(items[0]!.url, { items });
    const caption = page.getByTestId("lightbox-caption");
    await expect.poll(() => caption.textContent()).toBe("1 / 3·图1.png");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => caption.textContent()).toBe("3 / 3·图3.png");
    await page.keyboard.press("ArrowRight");
    expect(await shown()).toBe(0);
    await page.getByRole("button", { name: "下一张" }).click();
    expect(await shown()).toBe(1);

    await open(items[1]!.url, { items, index: 9 });
    expect(await shown()).toBe(2);
    await open("https://elsewhere.invalid/x.png", { items });
    expect(await shown()).toBe(0);
    await open(items[2]!.url, { items });
    expect(await shown()).toBe(2);

    await page.keyboard.press("Escape");
    expect(await shown()).toBeNull();
    await expect.poll(() => page.getByTestId("image-lightbox").count()).toBe(0);
    await page.close();
  });

  it("closes on the backdrop but not on the picture; a right click on a local picture opens its file menu", async () => {
    const { page, items, open, shown } = await openViewer();
    await open(items[1]!.url, { items });
    const image = page.getByTestId("lightbox-image");
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(240);
    await image.click();
    expect(await shown()).toBe(1);
    await image.click({ button: "right" });
    await page.getByRole("menu", { name: "文件操作" }).waitFor();
    await page.keyboard.press("Escape"); // closes the menu and the viewer
    await expect.poll(shown).toBeNull();

    await open(items[0]!.url, { items: [items[0]!] }); // one picture: no arrows, no count
    expect(await page.getByRole("button", { name: "下一张" }).count()).toBe(0);
    expect(await page.getByTestId("lightbox-caption").textContent()).toBe("图1.png");
    await page.keyboard.press("ArrowRight");
    expect(await shown()).toBe(0);
    await page.getByTestId("image-lightbox").click({ position: { x: 12, y: 12 } });
    expect(await shown()).toBeNull();
    await page.close();
  });

  it.each(["dark", "light"] as const)("screenshot: three pictures in the viewer (%s theme)", async (theme) => {
    const { page, items, open } = await openViewer(theme);
    await open(items[1]!.url, { items });
    const image = page.getByTestId("lightbox-image");
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(240);
    await saveScreenshot(page, `image-lightbox-${theme}`);
    await page.close();
  });
});

describe("attachment chips", () => {
  it("shows thumbnails with the vision warning, file chips, the pending spinner, and removes a chip", async () => {
    const assetId = await seedAsset([80, 120, 220]);
    const page = await openView("attachmentChips", {
      attachments: [
        { mime: "image/png", url: "", name: "界面截图.png", size: 1, assetId },
        { mime: "application/pdf", url: "", name: "需求说明-第二版-最终确认稿.pdf", size: 1 },
        { mime: "text/plain", url: "", name: "", size: 1 },
      ],
      pending: 1,
      visionUnsupported: true,
    });
    const chips = page.getByTestId("attachment-chip");
    await expect.poll(() => chips.count()).toBe(3);
    expect(await chips.nth(2).textContent()).toBe("file");
    expect(await page.getByTestId("vision-warning").getAttribute("title")).toBe("当前模型不支持图片识别，图片将不会被模型看到");
    expect(await page.getByRole("status").textContent()).toBe("正在准备附件…");
    await expect.poll(() => chips.first().locator("img").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(240);
    await saveScreenshot(page, "attachment-chips-dark");
    await page.getByRole("button", { name: "移除附件 需求说明-第二版-最终确认稿.pdf" }).click();
    await expect.poll(() => chips.count()).toBe(2);
    await page.close();
  });
});
