// The Markdown renderer in a real browser: highlighting once a fence closes and after a theme
// change, diagrams and their failures, long presses on links, web images loaded only on
// request, links of other schemes held back, and how a full reply looks in both themes.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon", "cloud"] });

async function openMarkdown(theme: "dark" | "light" = "dark"): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate(
    async ({ urls, theme }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.stubSeams();
      conversation.applyTheme(theme);
      // The code theme is a saved setting: every test starts from "auto".
      await window.__harness.markdown.putSetting("display.codeTheme", "auto");
      conversation.mount("markdown");
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme },
  );
  return page;
}

const setSource = (page: Page, text: string) => page.evaluate((value) => window.__harness.markdown.setSource(value), text);
const seamCalls = (page: Page) => page.evaluate(() => window.__harness.conversation.seamCalls());
const codeState = (page: Page) =>
  page.evaluate(() => {
    const block = document.querySelector(".tovu-code-block")!;
    const span = block.querySelector(".tovu-code-highlighted span[style]") as HTMLElement | null;
    return { highlighted: block.getAttribute("data-highlighted"), colour: span ? getComputedStyle(span).color : null };
  });

describe("markdown renderer", () => {
  it("keeps an open fence plain, highlights it once closed, and again when the code theme changes", async () => {
    const page = await openMarkdown();
    await setSource(page, "Code:\n\n```ts\nconst answer: number = 42;\n");
    await page.locator(".tovu-code-block").waitFor();
    expect(await codeState(page)).toEqual({ highlighted: "false", colour: null });
    const keptIntro = await page.evaluate(() => {
      (document.querySelector(".tovu-md-block") as HTMLElement & { __mark?: number }).__mark = 1;
      return true;
    });
    expect(keptIntro).toBe(true);

    await page.evaluate(() => window.__harness.markdown.append("```\n"));
    await expect.poll(async () => (await codeState(page)).highlighted).toBe("true");
    const dark = (await codeState(page)).colour;
    // The intro block kept its DOM while the code block grew.
    expect(await page.evaluate(() => (document.querySelector(".tovu-md-block") as HTMLElement & { __mark?: number }).__mark)).toBe(1);

    await page.evaluate(() => window.__harness.markdown.putSetting("display.codeTheme", "light"));
    await expect.poll(async () => (await codeState(page)).colour).not.toBe(dark);
    expect(await page.locator(".tovu-code-lines").textContent()).toBe("1");
    await page.close();
  });

  it("draws a flowchart and shows a broken diagram's error above its source", async () => {
    const page = await openMarkdown();
    await setSource(page, "```mermaid\nflowchart LR\n  A[开始] --> B[结束]\n```\n\n```mermaid\nflowchart LR\n  A -->\n```\n");
    await page.locator(".tovu-diagram svg").waitFor({ timeout: 20_000 });
    const failure = page.locator(".tovu-diagram-error");
    await failure.waitFor({ timeout: 20_000 });
    expect(await failure.textContent()).toMatch(/^图表渲染失败：.+/);
    expect(await page.locator(".tovu-diagram-failed pre").textContent()).toContain("A -->");
    // Shown normally, a small diagram keeps its own width (centred); maximised, 1.6 times it.
    const drawn = () =>
      page.locator(".tovu-diagram svg").evaluate((svg: SVGSVGElement) => ({
        width: svg.getBoundingClientRect().width,
        viewBox: svg.viewBox.baseVal.width,
        room: svg.parentElement!.clientWidth,
      }));
    const normal = await drawn();
    expect(normal.viewBox).toBeLessThan(normal.room);
    expect(Math.abs(normal.width - normal.viewBox)).toBeLessThan(1);
    await page.locator(".tovu-diagram").dblclick();
    await expect.poll(() => page.locator(".tovu-diagram").getAttribute("title")).toBe("双击还原");
    expect(Math.abs((await drawn()).width - normal.viewBox * 1.6)).toBeLessThan(1);
    await page.close();
  });

  it("opens the file menu after a 500 ms touch press and swallows the click that follows", async () => {
    const page = await openMarkdown();
    await setSource(page, "See src/app/main.ts:42.");
    const link = page.locator("a.tovu-path");
    await link.waitFor();
    const box = (await link.boundingBox())!;
    const at = { x: box.x + 5, y: box.y + 5 };
    await page.evaluate(({ x, y }) => {
      const target = document.querySelector("a.tovu-path")!;
      target.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, pointerType: "touch", clientX: x, clientY: y, button: 0 }));
    }, at);
    await expect
      .poll(async () => (await seamCalls(page)).filter((call) => call.member === "showFileLinkMenu").map((call) => call.args))
      .toEqual([["/work/登录页/src/app/main.ts", at.x, at.y, 42]]);
    await page.evaluate(() => {
      const target = document.querySelector("a.tovu-path")!;
      target.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerType: "touch" }));
      target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }));
    });
    expect((await seamCalls(page)).some((call) => call.member === "openPathWithFeedback")).toBe(false);

    // A plain click opens the file at its line.
    await link.click();
    await expect
      .poll(async () => (await seamCalls(page)).filter((call) => call.member === "openPathWithFeedback").map((call) => call.args))
      .toEqual([["/work/登录页/src/app/main.ts", 42]]);
    await page.close();
  });

  it("loads a web image only when clicked, without a referrer, and holds back links of other schemes", async () => {
    const page = await openMarkdown();
    const cloud = bed.fakes.addresses.cloud!.url;
    await bed.fakes.control("cloud", "requests", undefined, "DELETE");
    const popups: string[] = [];
    page.context().on("page", (popup) => popups.push(popup.url()));
    await setSource(page, `![secret](${cloud}/media/leak.png?token=abc)\n\n[files](ftp://127.0.0.1:9/x) and [web](https://example.invalid/)`);
    const placeholder = page.locator("button.tovu-remote-image");
    await placeholder.waitFor();
    expect(await placeholder.textContent()).toContain(new URL(cloud).host);
    const media = async () => (await bed.fakes.requests("cloud")).filter((request) => request.path === "/media/leak.png");
    expect(await media()).toEqual([]);

    await placeholder.click();
    await page.locator("img.tovu-inline-image").waitFor();
    await expect.poll(async () => (await media()).length).toBe(1);
    expect((await media())[0]!.headers.referer).toBeUndefined();
    await expect.poll(() => page.evaluate(() => (document.querySelector("img.tovu-inline-image") as HTMLImageElement).naturalWidth)).toBe(160);

    const ftp = page.locator('a[href^="ftp:"]');
    expect(await ftp.getAttribute("target")).toBe("_blank");
    await ftp.click();
    await ftp.click({ button: "middle" });
    await ftp.focus();
    await page.keyboard.press("Enter");
    await page.locator("a", { hasText: "web" }).click();
    await expect.poll(async () => (await seamCalls(page)).filter((call) => call.member === "openUrl").map((call) => call.args)).toEqual([["https://example.invalid/"]]);
    expect(popups).toEqual([]);
    expect(page.url()).toContain("/index.html");
    await page.close();
  });

  it("previews local images inline and in the gallery, and says why one cannot be shown", async () => {
    const page = await openMarkdown();
    await page.setViewportSize({ width: 760, height: 700 });
    const { assetId } = (await bed.fakes.control("engine", "assets", { width: 240, height: 140, rgb: [90, 120, 200] })) as { assetId: string };
    const preview = (path: string) => ({
      method: "POST",
      path: "/agent/sessions/ses_md/local-image-preview",
      match: { path },
      body: { url: `/agent/asset/${assetId}?s=1`, path, name: path.split("/").pop(), assetId, expiresAt: Date.now() + 3_600_000 },
    });
    await bed.fakes.control("engine", "script", [
      preview("/work/登录页/out/chart.png"),
      preview("/work/登录页/out/trend.png"),
      { method: "POST", path: "/agent/sessions/ses_md/local-image-preview", match: { path: "/work/登录页/out/gone.png" }, status: 404, body: { error: { code: "image.not_found", message: "missing" } } },
    ]);
    await page.evaluate(() => window.__harness.markdown.setLocalImage({ sessionId: "ses_md", messageId: "msg_1", autoGallery: true }));
    await setSource(page, "结果图：\n\n![销售图表](out/chart.png)\n\n![旧图](out/gone.png)\n\n另见 [趋势](out/trend.png) 与 out/chart.png。");
    await page.locator('[data-inline-image="explicit"] img').waitFor();
    const failed = page.locator('[data-inline-image="failed"]');
    await failed.waitFor();
    expect(await failed.getAttribute("data-reason")).toBe("not_found");
    expect(await failed.textContent()).toContain("找不到该图片文件");
    // The gallery lists the linked image once (the explicit one is already shown above it).
    const gallery = page.locator("[data-inline-image-gallery] figure");
    await expect.poll(() => gallery.count()).toBe(1);
    expect(await gallery.locator("figcaption").textContent()).toBe("趋势");
    await expect.poll(() => page.evaluate(() => document.querySelector<HTMLImageElement>("[data-inline-image-gallery] img")!.naturalWidth)).toBe(240);
    await saveScreenshot(page, "markdown-local-images-dark");
    await page.close();
  });

  it.each(["dark", "light"] as const)("renders a full reply in the %s theme", async (theme) => {
    const page = await openMarkdown(theme);
    await page.setViewportSize({ width: 760, height: 1100 });
    await setSource(
      page,
      [
        "## 登录页修复总结",
        "",
        "修改了 `src/app/main.ts` 与 src/app/login.tsx:18，详见 [设计说明](docs/login.md)。",
        "",
        "| 文件 | 改动 | 状态 |",
        "| --- | --- | --- |",
        "| main.ts | 增加重试 | 完成 |",
        "| login.tsx | 表单校验 | 进行中 |",
        "",
        "> [!warning]",
        "> 部署前请先运行 **全部测试**。",
        "",
        "```ts",
        "export async function retry<T>(run: () => Promise<T>, times = 3): Promise<T> {",
        "  for (let i = 1; ; i++) {",
        "    try { return await run(); } catch (e) { if (i >= times) throw e; }",
        "  }",
        "}",
        "```",
        "",
        "重试间隔满足 $t_n = t_0 \\cdot 2^n$，总等待时间为",
        "",
        "$$",
        "T = \\sum_{n=0}^{k-1} t_0 2^n = t_0 (2^k - 1)",
        "$$",
        "",
        "```mermaid",
        "flowchart LR",
        "  A[提交] --> B{校验}",
        "  B -->|通过| C[登录]",
        "  B -->|失败| D[提示错误]",
        "```",
        "",
        "参考[^1]。",
        "",
        "[^1]: 指数退避策略。",
      ].join("\n"),
    );
    await page.locator(".tovu-diagram svg").waitFor({ timeout: 20_000 });
    await expect.poll(() => page.locator(".tovu-code-block").getAttribute("data-highlighted")).toBe("true");
    await expect.poll(() => page.locator(".katex").count()).toBe(2);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    await saveScreenshot(page, `markdown-reply-${theme}`);
    await page.close();
  });
});
