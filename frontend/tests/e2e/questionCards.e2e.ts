// Question and permission cards in a real browser against the fake engine: the selection drive
// behind a select with a done option, the permission buttons, a request body as plain text, a
// form that times out, and how a document form and a diff look.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon", "cloud"] });
beforeEach(() => bed.fakes.control("engine", "reset", {}));

async function openCards(script: string, theme: "dark" | "light" = "dark"): Promise<{ page: Page; sessionId: string }> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  const sessionId = await page.evaluate(
    async ({ urls, script, theme }) => {
      const { conversation, questions } = window.__harness;
      await conversation.pointAtFakes(urls);
      conversation.stubSeams();
      conversation.applyTheme(theme);
      const session = await conversation.createSession({ workspace: "/work/demo", script });
      await questions.open({ sessionId: session.id, workspace: session.workspace });
      await conversation.runScript(session.id, undefined, { pace: false });
      return session.id;
    },
    { urls: bed.serviceUrls() as { engineUrl: string }, script, theme },
  );
  return { page, sessionId };
}

const answersPosted = async (prefix: string) =>
  (await bed.fakes.requests("engine"))
    .filter((request) => request.method === "POST" && request.path.startsWith(prefix))
    .map((request) => [request.path.slice(prefix.length), request.body]);

describe("question and permission cards", () => {
  it("a select with a done option shows check boxes without it and answers through the selection drive", async () => {
    const { page } = await openCards("ask-multi-select");
    const card = page.locator('[data-request="q_m1"]');
    await card.waitFor();
    expect(await card.locator("input[type=checkbox]").count()).toBe(3);
    expect(await card.textContent()).not.toContain("Done selecting");
    expect(await card.locator("input[type=checkbox]").evaluateAll((boxes) => boxes.map((box) => (box as HTMLInputElement).checked))).toEqual([true, true, false]);
    await card.locator("label", { hasText: "a" }).first().locator("input").click();
    await card.locator("label", { hasText: "c" }).locator("input").click();
    await card.getByRole("button", { name: "确认 (2)" }).click();
    await expect.poll(() => answersPosted("/agent/questions/")).toEqual([
      ["q_m1", { answer: "a" }], ["q_m2", { answer: "c" }], ["q_m3", { answer: "✔ Done selecting" }],
    ]);
    await expect.poll(() => card.locator("[data-status]").textContent()).toBe("已回答");
    expect(await card.textContent()).toContain("b、c");
    // The drive's own prompts get no cards.
    expect(await page.locator('[data-request="q_m2"]').count()).toBe(0);
    await page.close();
  });

  it("a permission without session approval offers three buttons and allows once", async () => {
    const { page } = await openCards("ask-permission", "light");
    const card = page.locator('[data-request="perm_p"]');
    await card.waitFor();
    expect(await card.locator("button").allTextContents()).toEqual(["允许一次", "总是允许", "拒绝"]);
    expect(await card.locator(".tovu-permission-diff").textContent()).toContain("+const phone = /^1\\d{10}$/;");
    await saveScreenshot(page, "permission-card-diff-light");
    await card.getByRole("button", { name: "允许一次" }).click();
    await expect.poll(() => card.locator("[data-status]").textContent()).toBe("已允许");
    expect(await answersPosted("/agent/permissions/")).toEqual([["perm_p", { decision: "allow" }]]);
    await page.close();
  });

  it("a document form shows its body as plain text, validates, and sends its answers", async () => {
    const { page } = await openCards("ask-form");
    const card = page.locator('[data-request="q_f"]');
    await card.waitFor();
    expect(await card.locator(".tovu-question-body").textContent()).toBe("请核对后提交：<b>不是 HTML</b>");
    expect(await card.locator(".tovu-question-body b").count()).toBe(0);
    expect(await card.locator("div.text-sm.font-medium").first().textContent()).toBe("填写资料");
    await card.locator('img[data-kind="image/svg+xml"]').waitFor();
    expect(await card.locator("[data-remote-image]").count()).toBe(1);
    await card.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => card.locator(".tovu-ask-message").allTextContents()).toEqual(["Required", "Required"]);
    // The agent's pattern is checked in the worker only, never by the input itself.
    expect(await card.locator('input[name="name"]').getAttribute("pattern")).toBeNull();
    await card.locator('input[name="name"]').fill("小明");
    await card.locator("label", { hasText: "稳妥" }).locator("input").click();
    await card.locator('input[name="count"]').fill("2.2");
    await card.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => card.locator(".tovu-ask-message").allTextContents()).toEqual(["Must use increments of 0.5"]);
    await saveScreenshot(page, "ask-form-document-dark");
    await card.locator('input[name="count"]').fill("2.5");
    await card.getByRole("button", { name: "确认" }).click();
    await expect.poll(() => answersPosted("/agent/questions/")).toEqual([["q_f", { answer: { answers: [
      { id: "name", selectedOptions: [], customInput: "小明" },
      { id: "plan", selectedOptions: ["稳妥"] },
      { id: "count", selectedOptions: [], customInput: "2.5" },
      { id: "token", selectedOptions: [], customInput: "t-1" },
    ] } }]]);
    await page.close();
  });

  it("a form with a 500 ms time limit sends its current values marked timed out", async () => {
    const { page } = await openCards("ask-form-timeout");
    await page.locator('[data-request="q_t"]').waitFor();
    await expect.poll(() => answersPosted("/agent/questions/"), { timeout: 10_000 }).toEqual([
      ["q_t", { answer: { answers: [{ id: "city", selectedOptions: [], customInput: "" }], timedOut: true } }],
    ]);
    await page.close();
  });

  it("a catastrophic pattern runs in a Worker: ignored within the budget while the page's own timers keep firing", async () => {
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    const result = await page.evaluate(() => window.__harness.questions.timedPatternCheck("(a+)+$", `${"a".repeat(40)}b`));
    expect(result.verdict).toBeNull();
    expect(result.timerFiredFirst).toBe(true);
    expect(result.tookMs).toBeLessThan(2_000);
    expect(await page.evaluate(() => window.__harness.questions.timedPatternCheck("[\\p{L}--[a-z]]+", "ÄÖ"))).toMatchObject({ verdict: true });
    await page.close();
  });
});
