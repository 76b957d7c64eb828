// A home prompt becoming a new session in a real browser against the fake engine: the pending
// page hands the prompt to the session's store and moves to the session, an engine failure goes
// back home (the folder-permission dialog or a toast) with the text restored, and a send refused
// because another submission runs stays on the home page with everything it had.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
});

async function openHome(): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate(async (urls) => {
    const { conversation } = window.__harness;
    await conversation.pointAtFakes(urls);
    conversation.applyTheme("dark");
    conversation.mount("promptSubmission");
  }, bed.serviceUrls() as { engineUrl: string });
  await page.getByTestId("home").waitFor();
  return page;
}

const pathname = (page: Page) => page.evaluate(() => location.pathname);
// What the submission sent (the session page's own loading reads are left out).
const sessionCalls = async () =>
  (await bed.fakes.requests("engine"))
    .filter((r) => r.method === "POST" && r.path.startsWith("/agent/sessions"))
    .map((r) => `${r.method} ${r.path.replace(/ses-[a-z0-9]+/, "<id>")}`);

const failNextCreate = (status: number, code: string, message: string) =>
  bed.fakes.control("engine", "script", { method: "POST", path: "/agent/sessions", status, body: { error: { code, message } }, times: 1 });

async function send(page: Page, text: string) {
  await page.getByTestId("home-text").fill(text);
  await page.getByTestId("home-send").click();
}

describe("pending session page", () => {
  it("moves to the created session, whose store has the prompt at once", async () => {
    const page = await openHome();
    await send(page, "修一下登录页");
    await expect.poll(() => pathname(page)).toMatch(/^\/session\/ses-[a-z0-9]+$/);
    const sessionId = (await pathname(page)).slice("/session/".length);
    const projection = JSON.parse((await page.getByTestId("store-projection").textContent()) ?? "null");
    expect(projection.timeline).toMatchObject([{ message: expect.stringMatching(/^local_/), role: "user", parts: ["text:修一下登录页"] }]);
    expect(await page.getByTestId("submission-status").textContent()).toBe("idle");
    expect(await sessionCalls()).toEqual(["POST /agent/sessions", "POST /agent/sessions/<id>/prompt"]);
    expect(sessionId).toMatch(/^ses-/);
    await page.close();
  });

  it("raises the folder-permission dialog for workspace.permission_denied and goes home with the text back", async () => {
    await failNextCreate(403, "workspace.permission_denied", "无权访问 /work/登录页");
    const page = await openHome();
    await send(page, "修一下登录页");
    const dialog = page.getByRole("alertdialog", { name: "需要完全磁盘访问权限" });
    await dialog.waitFor();
    const notice = await page.evaluate(() =>
      (window.__harness.conversation.seam("workspaceStore")!.get() as { permissionNotice(): unknown }).permissionNotice(),
    );
    expect(notice).toEqual({ message: "无权访问 /work/登录页", source: "prompt" });
    expect(await pathname(page)).toBe("/");
    expect(await page.getByTestId("home-text").inputValue()).toBe("修一下登录页");
    await page.close();
  });

  it("toasts any other failure, goes home, and a second send retries into the same request", async () => {
    await failNextCreate(500, "internal", "引擎崩了");
    const page = await openHome();
    await send(page, "修一下登录页");
    await page.getByText("会话创建失败：引擎崩了").waitFor();
    expect(await pathname(page)).toBe("/");
    expect(await page.getByTestId("home-text").inputValue()).toBe("修一下登录页");
    await page.getByTestId("home-send").click();
    await expect.poll(() => pathname(page)).toMatch(/^\/session\/ses-/);
    const creates = (await bed.fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/sessions");
    expect(new Set(creates.map((r) => (r.body as { clientRequestId: string }).clientRequestId)).size).toBe(1);
    await page.close();
  });

  it("keeps a refused send on the home page with its text and attachments", async () => {
    await bed.fakes.control("engine", "config", { sessionCreateDelayMs: 20_000 });
    const page = await openHome();
    // A memory repair is being handed over; home mounts leave it running.
    await page.evaluate(() => {
      const { submitPrompt } = window.__harness.submission;
      void submitPrompt({ text: "修复记忆", attachments: [], model: null, thinkingLevel: "off", workspace: null, purpose: "memory-repair" });
    });
    await bed.fakes.requestsSeen("engine", "POST", "/agent/sessions");
    await page.getByTestId("home-attach").click();
    await send(page, "修一下登录页");
    await page.getByText("已有消息正在交接，请完成后重试").waitFor();
    expect(await pathname(page)).toBe("/index.html");
    expect(await page.getByTestId("home-text").inputValue()).toBe("修一下登录页");
    expect(await page.getByTestId("home-attachments").textContent()).toBe("附件1.txt");
    expect(await page.getByTestId("submission-status").textContent()).toBe("creating");
    expect(await sessionCalls()).toEqual(["POST /agent/sessions"]);
    await page.close();
  });

  it("goes home when nothing is pending (a reload on the pending path)", async () => {
    const page = await openHome();
    await page.getByTestId("go-pending").click();
    await expect.poll(() => pathname(page)).toBe("/");
    await page.close();
  });
});

describe("sessions prepared on the home page", () => {
  it("prepares a session once the account is known and the page is visible, and the send claims it", async () => {
    const page = await openHome();
    const creates = async () =>
      (await bed.fakes.requests("engine")).filter((r) => r.method === "POST" && r.path === "/agent/sessions");
    await page.evaluate(() => document.getElementById("root")!.setAttribute("aria-hidden", "true"));
    await page.evaluate(() => window.__harness.conversation.seam("homeAccountScope")!.fill(() => "http://127.0.0.1:18080|42"));
    expect(await page.evaluate(() => window.__harness.submission.preparedSessionKeys())).toEqual([]); // hidden: nothing yet
    await page.evaluate(() => document.getElementById("root")!.removeAttribute("aria-hidden"));
    await expect.poll(async () => (await creates()).length).toBe(1);
    const [prepared] = await creates();
    expect(prepared!.body).toMatchObject({ prepared: true, model: { providerId: "zuvi", modelId: "glm-5" }, thinkingLevel: "medium" });
    expect(decodeURIComponent(prepared!.headers["x-tovu-workspace"] ?? "")).toBe("/work/登录页");

    await send(page, "修一下登录页");
    await expect.poll(() => pathname(page)).toMatch(/^\/session\/ses-/);
    const [, claim] = await creates();
    expect(claim!.body).toEqual({ model: { providerId: "zuvi", modelId: "glm-5" }, thinkingLevel: "medium", clientRequestId: (prepared!.body as { clientRequestId: string }).clientRequestId });
    await page.close();
  });
});
