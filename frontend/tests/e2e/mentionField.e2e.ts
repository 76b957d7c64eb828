// The mention-aware text field in a real browser: mentions deleted and copied as units, the
// friend picker's device query, picked recipients, the ghost's place next to the caret on
// Chinese text, and the Enter that ends an input-method composition.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { presetFakeShell, saveScreenshot, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });

const FRIENDS = [
  { userId: "2001", nickname: "Alice", remark: "" },
  { userId: "2002", nickname: "老王", remark: "" },
];
const DEVICES = { "2002": [{ deviceId: "pc-1", name: "书房电脑" }, { deviceId: "pc-2", name: "192.168.1.9" }] };

async function openField(props: Record<string, unknown> = {}): Promise<Page> {
  const page = await bed.newPage();
  await presetFakeShell(page, bed.serviceShellAnswers());
  await bed.openHarness(page);
  await page.evaluate((urls) => window.__harness.conversation.pointAtFakes(urls), bed.serviceUrls() as { engineUrl: string });
  await page.evaluate((mounted) => window.__harness.conversation.mount("mentionField", mounted), { friends: FRIENDS, devices: DEVICES, ...props });
  await page.getByTestId("mention-input").click();
  return page;
}

const valueOf = (page: Page) => page.getByTestId("mention-value").textContent();
const input = (page: Page) => page.getByTestId("mention-input");

describe("mention field", () => {
  it("removes a mention with one Backspace and keeps a copied mention a mention when pasted", async () => {
    const page = await openField({ value: "问 [@Alice](zuvi-friend://2001)" });
    await input(page).press("End");
    await input(page).press("Backspace");
    await expect.poll(() => valueOf(page)).toBe("问 ");

    await page.evaluate(() => window.__harness.conversation.mount("mentionField", { value: "看 [笔记](zuvi-app://notes) 吧" }));
    const field = input(page);
    await field.click();
    await field.press("ControlOrMeta+a");
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await field.press("ControlOrMeta+c");
    await field.press("End");
    await field.press("ControlOrMeta+v");
    await expect.poll(() => valueOf(page)).toBe("看 [笔记](zuvi-app://notes) 吧看 [笔记](zuvi-app://notes) 吧");
    await expect(page.getByTestId("app-mention").count()).resolves.toBe(2);
    await page.close();
  });

  it("lists a friend's devices after his exact nickname and a dot, and a paste with friend links clears the picked recipients", async () => {
    const page = await openField();
    await input(page).pressSequentially("@老王.");
    const rows = page.getByTestId("friend-picker").getByRole("option");
    await expect.poll(() => rows.allTextContents()).toEqual(["书房电脑共享设备", "设备共享设备"]);
    await saveScreenshot(page, "mention-friend-devices");
    await input(page).press("Enter");
    await expect.poll(() => valueOf(page)).toBe("[@老王.书房电脑](zuvi-friend://2002/pc-1) ");
    const recipients = () => page.evaluate(() => window.__harness.mentionLog.recipients.at(-1) ?? []);
    await expect.poll(recipients).toEqual([{ accountId: "2002", deviceId: "pc-1", label: "老王.书房电脑" }]);

    await page.evaluate(() => {
      const area = document.querySelector<HTMLTextAreaElement>("[data-testid=mention-input]")!;
      const data = new DataTransfer();
      data.setData("text/plain", "[@Alice](zuvi-friend://2001)");
      area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await expect.poll(recipients).toEqual([]);
    await page.close();
  });

  it("draws the ghost's first character within 1 px of the caret on Chinese text", async () => {
    await bed.fakes.control("engine", "prompt-aids", {
      auxConfig: { autocomplete: { debounceMs: 0 } },
      replies: { autocomplete: { text: "我们出去走走吧" } },
    });
    const page = await openField();
    await input(page).pressSequentially("今天天气很好，");
    await expect.poll(() => page.getByTestId("ghost-text").textContent()).toBe("我们出去走走吧");
    const offset = await page.evaluate(() => {
      const area = document.querySelector<HTMLTextAreaElement>("[data-testid=mention-input]")!;
      const style = getComputedStyle(area);
      const context = document.createElement("canvas").getContext("2d")!;
      context.font = `${style.fontSize} ${style.fontFamily}`;
      const caretX = area.getBoundingClientRect().left + parseFloat(style.paddingLeft) + context.measureText(area.value).width;
      const ghost = document.querySelector("[data-testid=ghost-text]")!;
      const range = document.createRange();
      range.setStart(ghost.firstChild!, 0);
      range.setEnd(ghost.firstChild!, 1);
      return range.getBoundingClientRect().left - caretX;
    });
    expect(Math.abs(offset)).toBeLessThanOrEqual(1);
    await saveScreenshot(page, "mention-ghost-chinese");
    await input(page).press("Tab");
    await expect.poll(() => valueOf(page)).toBe("今天天气很好，我们出去走走吧");
    await page.close();
  });

  it("never hands the Enter that ends a composition to the composer", async () => {
    const page = await openField();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "ni", selectionStart: 2, selectionEnd: 2 });
    await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
    await cdp.send("Input.insertText", { text: "你" });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 });
    await expect.poll(() => valueOf(page)).toBe("你");
    expect(await page.evaluate(() => window.__harness.mentionLog.keys)).toEqual([]);
    await input(page).press("Enter");
    expect(await page.evaluate(() => window.__harness.mentionLog.keys)).toEqual(["Enter"]);
    await page.close();
  });
});
