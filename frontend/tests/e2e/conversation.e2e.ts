// The conversation test bed in a real browser: a scripted turn reaches the page's session
// subscribers event by event, in order, with the client's own answers releasing the script;
// stubbed seams log their calls; seam placeholders render in both themes.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import {
  expandEngineScript,
  expandedEvents,
} from "../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { SCRIPT_ANSWERS } from "../unit/conversation/scriptAnswers";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

// Times come from the fake's clock once the client answers; compare everything else.
const TIME_FIELDS = new Set(["createdAt", "startedAt", "turnStartedAt"]);
function withoutTimes(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutTimes);
  if (value && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, TIME_FIELDS.has(key) ? "<time>" : withoutTimes(item)]));
  }
  return value;
}

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

async function openConversationHarness(): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate((urls) => window.__harness.conversation.pointAtFakes(urls), bed.serviceUrls() as { engineUrl: string });
  return page;
}

describe("conversation test bed", () => {
  it("lists a scripted turn event by event, the page's answers releasing the script", async () => {
    const page = await openConversationHarness();
    const session = await page.evaluate(async () => {
      const { conversation, engine } = window.__harness;
      const created = await conversation.createSession({ workspace: "/work/登录页", script: "turn-basic" });
      conversation.watch({ sessionId: created.id, workspace: created.workspace });
      await new Promise<void>((resolve) => {
        const stop = engine.onAgentEventHubState((state) => state === "open" && (stop(), resolve()));
        if (engine.agentEventHubState() === "open") resolve();
      });
      await engine.agentApi.prompt!(created.id, { text: "修一下登录页" });
      return created;
    });
    const types = () => page.evaluate(() => window.__harness.conversation.events().map((event) => event.type));

    await expect.poll(types).toContain("permission.requested");
    await page.evaluate(() => window.__harness.engine.agentApi.answerPermission!("perm_1", "allow"));
    await expect.poll(types).toContain("question.requested");
    await page.evaluate(() => window.__harness.engine.agentApi.answerQuestion!("q_1", [["手机验证码"]]));

    const expected = expandedEvents(
      expandEngineScript("turn-basic", { sessionId: session.id, workspace: session.workspace, prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS }),
    );
    await expect.poll(types).toEqual(expected.map((event) => event.type));
    const events = await page.evaluate(() => window.__harness.conversation.events());
    expect(events.map((event) => withoutTimes(event.data))).toEqual(expected.map((event) => withoutTimes(event.data)));
    const seqs = events.map((event) => event.seq as number);
    expect(seqs).toEqual(seqs.map((_, index) => seqs[0]! + index));
    expect(await page.evaluate(() => window.__harness.conversation.eventProblems())).toEqual([]);
    await page.close();
  });

  it("logs the calls of stubbed seams to the page's console", async () => {
    const page = await openConversationHarness();
    const lines: string[] = [];
    page.on("console", (message) => lines.push(message.text()));
    await page.evaluate(() => {
      const { conversation } = window.__harness;
      conversation.stubSeams();
      const opener = conversation.seam("linkOpener")!.get() as { openPath(path: string, line: number): unknown };
      opener.openPath("src/login.ts", 12);
      conversation.mount("seams");
    });
    await expect.poll(() => lines).toContain('[harness-seam] linkOpener.openPath ["src/login.ts",12]');
    expect(lines.some((line) => line.startsWith("[harness-seam] SubagentCard"))).toBe(true);
    const calls = await page.evaluate(() => window.__harness.conversation.seamCalls());
    expect(calls[0]).toEqual({ seam: "linkOpener", member: "openPath", args: ["src/login.ts", 12] });
    await page.close();
  });

  it("mounts the view the page's query names", async () => {
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await page.goto(`${bed.server.url}/index.html?view=seams`);
    await page.getByTestId("seam-placeholder-ModelPicker").waitFor();
    expect(await page.getByTestId("seam-placeholder-ModelPicker").textContent()).toBe("Coming here: the model picker.");
    await page.close();
  });

  it.each(["dark", "light"] as const)("shows what each seam will become, in the %s theme", async (theme) => {
    const page = await openConversationHarness();
    await page.setViewportSize({ width: 720, height: 420 });
    await page.evaluate((preference) => {
      window.__harness.conversation.applyTheme(preference);
      window.__harness.conversation.mount("seams");
    }, theme);
    await page.getByTestId("seam-placeholder-FriendsConversationView").waitFor();
    expect(await page.getByTestId("seam-placeholder-FriendsConversationView").textContent()).toBe("Coming here: the friends conversation view.");
    const [background, dashed] = await page.evaluate(() => {
      const gallery = document.querySelector("[data-testid=seam-gallery]")!;
      const placeholder = gallery.firstElementChild!;
      return [getComputedStyle(gallery).backgroundColor, getComputedStyle(placeholder).borderStyle];
    });
    expect(background).not.toBe("rgba(0, 0, 0, 0)"); // the palette reached Tailwind's colours
    expect(dashed).toBe("dashed");
    await saveScreenshot(page, `conversation-seams-${theme}`);
    await page.close();
  });
});
