// The home composer in a real browser over the fake engine: drafts across reloads and workspace
// switches, history browsing, slash actions on the home page, the attachment limit, the history's
// duplicates, a send the submission refuses, and screenshots at two widths in both themes.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

interface HomeOptions {
  theme?: "dark" | "light";
  width?: number;
  workspace?: string | null;
  submit?: boolean;
  model?: boolean;
  page?: Page;
}

async function openHome(options: HomeOptions = {}): Promise<Page> {
  const page = options.page ?? (await bed.newPage());
  await page.setViewportSize({ width: options.width ?? 1280, height: 640 });
  await bed.openHarness(page);
  if (!options.page) await page.evaluate(() => localStorage.clear());
  await page.evaluate(
    async ({ urls, theme, workspace, submit, model }) => {
      const { conversation } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.applyTheme(theme);
      conversation.mount("homeComposer", { workspace, submit, model });
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, theme: options.theme ?? "dark", workspace: options.workspace === undefined ? "/work/登录页" : options.workspace, submit: options.submit ?? false, model: options.model ?? false },
  );
  await page.getByTestId("home-composer").waitFor();
  return page;
}

const field = (page: Page) => page.getByTestId("home-composer").getByTestId("mention-input");
const sent = (page: Page) => page.evaluate(() => window.__harness.promptComposers.sent.map((prompt) => prompt.text));
const storedKey = (page: Page, key: string) => page.evaluate((name) => localStorage.getItem(name), key);

async function type(page: Page, text: string): Promise<void> {
  await field(page).click();
  await field(page).pressSequentially(text);
}

describe("home composer", () => {
  it.each([
    ["dark", 1280],
    ["light", 1280],
    ["dark", 600],
    ["light", 600],
  ] as const)("draws its toolbar in the %s theme at %i px", async (theme, width) => {
    const page = await openHome({ theme, width, workspace: "/home/用户/项目/登录页改版", model: true });
    await page.getByText("GPT X").waitFor();
    await type(page, "帮我把登录页改成深色主题，并检查移动端布局");
    await expect.poll(() => page.getByTestId("home-composer").getAttribute("data-fit")).toBe("level-0");
    if (width < 768) {
      // Touch-sized buttons below 768 px.
      const box = await page.getByTestId("composer-send").boundingBox();
      expect([box!.width, box!.height]).toEqual([44, 44]);
    }
    await saveScreenshot(page, `home-composer-${width}-${theme}`);
    await page.close();
  });

  it("folds the settings group away when the row is too narrow, keeping it measurable but inert", async () => {
    const page = await openHome({ width: 250, workspace: "/home/用户/项目/登录页改版", model: true });
    await page.getByText("GPT X").waitFor({ state: "attached" });
    await expect.poll(() => page.getByTestId("home-composer").getAttribute("data-fit")).toBe("collapsed");
    const optional = page.getByTestId("composer-optional");
    expect(await optional.getAttribute("aria-hidden")).toBe("true");
    expect(await optional.evaluate((element) => (element as HTMLElement).inert)).toBe(true);
    expect((await optional.evaluate((element) => element.getBoundingClientRect().width)) > 0).toBe(true);
    expect(await page.getByTestId("workspace-chip").isVisible()).toBe(false);
    await saveScreenshot(page, "home-composer-collapsed-dark");
    await page.close();
  });
});

const DRAFT_A = "zuvi:agent-draft:home:/work/登录页";
const HISTORY_A = "zuvi:agent-input-history:/work/登录页";
const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).waitFor();
const textFile = (name: string) => ({ name, mimeType: "text/plain", buffer: Buffer.from(`内容 ${name}`) });
const engineCalls = async (method: string, path: string) =>
  (await bed.fakes.requests("engine")).filter((request) => request.method === method && request.path === path).length;

describe("home composer drafts and history", () => {
  it("keeps the draft across a reload and swaps it with the workspace", async () => {
    const page = await openHome();
    await type(page, "先把草稿留着");
    await expect.poll(() => storedKey(page, DRAFT_A).then((value) => value && JSON.parse(value).text)).toBe("先把草稿留着");
    await page.reload();
    await openHome({ page });
    await expect.poll(() => field(page).inputValue()).toBe("先把草稿留着");

    // Another workspace with a draft of its own takes the field; the first one keeps its text.
    await page.evaluate(() => localStorage.setItem("zuvi:agent-draft:home:/srv/站点", JSON.stringify({ v: 1, text: "站点的草稿", attachments: [], updatedAt: 1 })));
    await page.evaluate(() => window.__harness.promptComposers.setWorkspace("/srv/站点"));
    await expect.poll(() => field(page).inputValue()).toBe("站点的草稿");
    await page.evaluate(() => window.__harness.promptComposers.setWorkspace("/work/登录页"));
    await expect.poll(() => field(page).inputValue()).toBe("先把草稿留着");
    await page.close();
  });

  it("stores a prompt sent twice once, browses it from an empty field but not from a blank one", async () => {
    const page = await openHome();
    for (let i = 0; i < 2; i += 1) {
      await type(page, "  检查登录页  ");
      await field(page).press("Enter");
      await expect.poll(() => field(page).inputValue()).toBe("");
    }
    expect(await sent(page)).toEqual(["检查登录页", "检查登录页"]);
    expect(JSON.parse((await storedKey(page, HISTORY_A))!)).toEqual(["检查登录页"]);
    expect(await storedKey(page, DRAFT_A)).toBeNull();

    await field(page).press("ArrowUp");
    await expect.poll(() => field(page).inputValue()).toBe("检查登录页");
    await field(page).press("ArrowDown");
    await expect.poll(() => field(page).inputValue()).toBe("");
    await field(page).pressSequentially(" ");
    await field(page).press("ArrowUp");
    expect(await field(page).inputValue()).toBe(" ");
    await page.close();
  });

  it("runs \"/compact\" as a session-only action: a toast, an empty field and no session", async () => {
    const page = await openHome();
    const creates = await engineCalls("POST", "/agent/sessions");
    await type(page, "/compact");
    await field(page).press("Enter");
    await toast(page, "该命令在会话内使用");
    expect(await field(page).inputValue()).toBe("");
    expect(await sent(page)).toEqual([]);
    expect(await engineCalls("POST", "/agent/sessions")).toBe(creates);
    await page.close();
  });

  it("takes six files and refuses the seventh with a toast", async () => {
    const page = await openHome();
    await page.getByTestId("composer-file-input").setInputFiles(Array.from({ length: 7 }, (_, i) => textFile(`笔记${i + 1}.txt`)));
    await toast(page, "最多添加 6 个附件");
    await expect.poll(() => page.getByTestId("attachment-chip").count()).toBe(6);
    await expect.poll(() => storedKey(page, DRAFT_A).then((value) => value && JSON.parse(value).attachments.length)).toBe(6);
    await saveScreenshot(page, "home-composer-attachments-dark");
    await page.close();
  });

  it("takes a sketch handed over while there is room, and warns when the attachments are full", async () => {
    const page = await openHome();
    const sketch = { mime: "image/png" as const, name: "草图.png", url: "data:image/png;base64,iVBORw0KGgo=", size: 8 };
    await page.evaluate((picture) => window.__harness.promptComposers.handOverSketch(picture), sketch);
    await expect.poll(() => page.getByTestId("attachment-chip").allTextContents()).toEqual(["草图.png"]);
    await page.getByTestId("composer-file-input").setInputFiles(Array.from({ length: 5 }, (_, i) => textFile(`表${i + 1}.txt`)));
    await expect.poll(() => page.getByTestId("attachment-chip").count()).toBe(6);
    await page.evaluate((picture) => window.__harness.promptComposers.handOverSketch(picture), { ...sketch, name: "第二张.png" });
    await toast(page, "输入框附件已满，未能贴入");
    expect(await page.getByTestId("attachment-chip").count()).toBe(6);
    await page.close();
  });

  it("keeps text, attachments and draft when the submission refuses the send", async () => {
    await bed.fakes.control("engine", "config", { sessionCreateDelayMs: 20_000 });
    try {
      const page = await openHome({ submit: true });
      // A memory repair is being handed over, so the home submission refuses a new prompt.
      await page.evaluate(() => {
        void window.__harness.submission.submitPrompt({ text: "修复记忆", attachments: [], model: null, thinkingLevel: "off", workspace: null, purpose: "memory-repair" });
      });
      await bed.fakes.requestsSeen("engine", "POST", "/agent/sessions");
      await page.getByTestId("composer-file-input").setInputFiles([textFile("需求.txt")]);
      await expect.poll(() => page.getByTestId("attachment-chip").count()).toBe(1);
      await type(page, "修一下登录页");
      await field(page).press("Enter");
      await toast(page, "已有消息正在交接，请完成后重试");
      expect(await field(page).inputValue()).toBe("修一下登录页");
      expect(await page.getByTestId("attachment-chip").count()).toBe(1);
      const draft = JSON.parse((await storedKey(page, DRAFT_A))!);
      expect([draft.text, draft.attachments.map((a: { name: string }) => a.name)]).toEqual(["修一下登录页", ["需求.txt"]]);
      expect(await storedKey(page, HISTORY_A)).toBeNull();
      await page.evaluate(() => window.__harness.submission.resetPromptSubmission());
      await page.close();
    } finally {
      await bed.fakes.control("engine", "config", { sessionCreateDelayMs: 0 });
    }
  });
});
