// Device sessions and device sharing on the app build against the fake daemon: a device thread's
// session menu and the composer's execution picker from the device's catalog; approving a friend's
// device request opens the share dialog, and sending the SMS code opens the human check above it,
// with its focus rules, a puzzle of the wrong shape refused, and the slider's value verified.
import { beforeEach, describe, expect, it } from "vitest";
import { saveScreenshot, useTestBed } from "./support/browser";
import { openFriendsApp } from "./support/friendsApp";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const ME = "10001";
const FRIEND = "20001";
const DEVICE = "studio";
const DEVICE_THREAD = `device:${FRIEND}:${FRIEND}:${DEVICE}`;
const PERSON_THREAD = `person:${FRIEND}`;
const WS = "7".repeat(64);

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

const openApp = (theme: string) => openFriendsApp(bed, theme);

/** Two sessions on the friend's device: a request and the agent's reply in each. */
function deviceSessions() {
  const start = Date.now() - 3_600_000;
  const at = (minutes: number) => new Date(start + minutes * 60_000).toISOString();
  const source = (sessionId: string) => ({ conversationKind: "agent", accountId: FRIEND, deviceId: DEVICE, sessionId, workspaceId: WS, workspaceName: "主工作区" });
  const exchange = (n: number, ask: string, answer: string, sessionId: string) => [
    { seq: n, conversation: DEVICE_THREAD, peer: FRIEND, direction: "out", kind: "device.request", requestId: `ask-${n}`, clientRequestKey: `key-${n}`, text: ask, createdAt: at(n * 10), read: true, state: "delivered", routing: { target: { conversationKind: "agent", mode: "new", workspaceId: WS, sessionId: null, onMissing: "error" } } },
    { seq: n + 1, conversation: DEVICE_THREAD, peer: FRIEND, direction: "in", kind: "device.reply", requestId: `reply-${n}`, replyTo: `ask-${n}`, text: answer, createdAt: at(n * 10 + 2), read: true, state: "delivered", routing: { source: source(sessionId) } },
  ];
  return [...exchange(1, "整理一下上周的会议纪要", "好的，已经整理成三点。", "session-notes"), ...exchange(3, "帮我检查构建为什么失败", "缺少一个依赖，已补上并重新构建。", "session-build")];
}

const requestsTo = async (path: string) => (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === path);

describe("device sessions on the app", () => {
  it("lists a device thread's sessions and the device's catalog in the composer (dark)", async () => {
    await bed.fakes.control("daemon", "friends/seed", {
      friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }],
      peerDevices: { [FRIEND]: [{ deviceId: DEVICE, name: "Studio PC", local: false, revoked: false, validUntil: 253402300799000, reception: { capability: "agent.session" } }] },
      conversations: { [DEVICE_THREAD]: { messages: deviceSessions() } },
    });
    const page = await openApp("dark");
    await page.locator(`.fc-row[data-conversation="${DEVICE_THREAD}"]`).click();
    const sessionButton = page.locator(".fc-session-button");
    await sessionButton.waitFor();
    // With no choice yet the newest session is taken, and the thread shows only its messages.
    await expect.poll(() => sessionButton.textContent()).toContain("帮我检查构建为什么失败");
    await expect.poll(() => page.locator(".fc-history .fc-text").allInnerTexts()).toEqual(["帮我检查构建为什么失败", "缺少一个依赖，已补上并重新构建。"]);

    await sessionButton.click();
    const titles = await page.locator(".fc-session-row .fc-session-title").allInnerTexts();
    expect(titles.map((title) => title.replace(/ · \d\d:\d\d$/, ""))).toEqual(["帮我检查构建为什么失败 · 主工作区", "整理一下上周的会议纪要 · 主工作区"]);
    // In CSS pixels: the workspace frame zooms with the font size.
    const width = await page.locator(".fc-session-menu").evaluate((menu) => parseFloat(getComputedStyle(menu).width));
    expect(width).toBeGreaterThanOrEqual(220);
    expect(width).toBeLessThanOrEqual(340);
    await saveScreenshot(page, "friends-device-thread-sessions-dark");
    await page.keyboard.press("Escape");
    await page.locator(".fc-session-menu").waitFor({ state: "detached" });

    // Continuing a session keeps its settings; a new session offers the fake device's catalog.
    expect(await page.locator(".fc-execution-keep").textContent()).toBe("沿用当前会话配置");
    await sessionButton.click();
    await page.getByRole("menuitemradio", { name: "新建会话" }).click();
    await expect.poll(() => page.locator(".fc-empty").textContent()).toBe("发送消息即可在这台设备上新建 AI 会话。");
    const workspaces = page.locator(".fc-execution select").first().locator("option");
    await expect.poll(() => workspaces.allInnerTexts()).toEqual(["默认工作区", "主工作区", "Docs"]);
    const catalogAsks = await requestsTo("/frends/reception/execution-catalog");
    expect(catalogAsks.map((r) => r.body)).toEqual([{ to: `${FRIEND}/${DEVICE}` }]);
    // Models come grouped: the ungrouped under the "model" label, then the catalog's groups.
    const picker = page.locator(".fc-execution-model");
    await picker.getByTestId("model-picker-trigger").click();
    const panel = page.getByTestId("model-picker-panel");
    expect(await panel.getByTestId("model-group").evaluateAll((groups) => groups.map((g) => g.querySelector("button .truncate")!.textContent))).toEqual(["模型", "Lab"]);
    await panel.getByRole("button", { name: /Lab/ }).click();
    await panel.getByRole("button", { name: /Deep Model/ }).click();
    const thinking = page.locator(".fc-execution select").nth(1);
    await expect.poll(() => thinking.locator("option").allInnerTexts()).toEqual(["默认推理", "low", "medium", "high"]);
    await thinking.selectOption("high");
    // A model without that level drops it, with the notice.
    await picker.getByTestId("model-picker-trigger").click();
    await panel.locator('[data-provider="friend-models"] > button').click();
    await panel.getByRole("button", { name: /Fast Model/ }).click();
    await expect.poll(() => page.locator(".fc-execution-notice").textContent()).toBe("该模型不支持之前的推理等级，已恢复为模型默认");
    expect(await thinking.inputValue()).toBe("");
    await saveScreenshot(page, "friends-device-thread-picker-dark");
    await page.close();
  });
});

describe("approving a device request on the app", () => {
  it("opens the share dialog, then the human check above it with its focus and puzzle rules (light)", async () => {
    const request = JSON.stringify({ zuviFriendShareRequest: 1, id: "req-1", permissions: ["device", "workspace", "files"], scope: { mode: "any" }, workspaceCreate: false, reason: "想用你的电脑跑一下测试" });
    await bed.fakes.control("daemon", "friends/seed", {
      friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }],
      conversations: { [PERSON_THREAD]: { messages: [{ seq: 1, conversation: PERSON_THREAD, peer: FRIEND, direction: "in", kind: "person.text", requestId: "m-1", text: request, createdAt: new Date().toISOString(), read: true, state: "delivered" }] } },
      puzzleShape: { width: 300, height: 120, pieceWidth: 48 },
    });
    const page = await openApp("light");
    await page.locator(`.fc-row[data-conversation="${PERSON_THREAD}"]`).click();
    const card = page.locator('.fc-request-card[data-request-id="req-1"]');
    await card.waitFor();
    expect(await card.locator(".fc-card-title").textContent()).toBe("申请使用你的设备");
    await card.getByRole("button", { name: "接受" }).click();
    await card.getByRole("button", { name: "共享" }).click();

    const shareDialog = page.locator(".fc-share-dialog");
    await shareDialog.waitFor();
    await expect.poll(async () => (await requestsTo("/frends/chat/share/client/begin")).length).toBe(1);
    expect(await page.locator(`.fc-row[data-conversation="${PERSON_THREAD}"] .fc-preview`).textContent()).toBe("[申请使用设备]");
    await saveScreenshot(page, "friends-share-dialog-light");
    await shareDialog.getByRole("tab", { name: "短信验证" }).click();
    const sendCode = shareDialog.getByRole("button", { name: "获取验证码" });
    await sendCode.click();

    // The check opens above the share dialog; a puzzle 300 wide is refused.
    const check = page.getByRole("dialog", { name: "安全验证" });
    await check.waitFor();
    await expect.poll(() => check.locator(".fc-human-status").textContent()).toBe("验证暂不可用，请稍后刷新");
    expect(await check.getByRole("button", { name: "确认验证" }).isDisabled()).toBe(true);
    const topmost = await page.evaluate(() => {
      const box = document.querySelector(".fc-human-check")!.getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + 10)?.closest(".fc-human-check") !== null;
    });
    expect(topmost).toBe(true);

    // The focus starts on cancel and Tab keeps it inside.
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("取消");
    for (let n = 0; n < 6; n += 1) {
      await page.keyboard.press(n % 2 ? "Shift+Tab" : "Tab");
      await page.keyboard.press("Tab");
      expect(await page.evaluate(() => Boolean(document.activeElement?.closest(".fc-human-check")))).toBe(true);
    }
    // Escape settles with nothing: the check closes, the share dialog stays, the focus comes back.
    await page.keyboard.press("Escape");
    await check.waitFor({ state: "detached" });
    expect(await shareDialog.isVisible()).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("获取验证码");
    expect(await requestsTo("/frends/chat/share/client/code")).toEqual([]);

    // A sound puzzle: the slider at 150 and confirm verify x 150.
    await bed.fakes.control("daemon", "friends/seed", { puzzleShape: { width: 320, height: 120, pieceWidth: 48 } });
    await sendCode.click();
    await check.waitFor();
    await check.locator(".fc-human-piece").waitFor();
    await check.locator(".fc-human-slider").evaluate((slider: HTMLInputElement) => {
      slider.value = "150";
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await saveScreenshot(page, "friends-human-check-light");
    await check.getByRole("button", { name: "确认验证" }).click();
    await expect.poll(async () => {
      const verifies = (await requestsTo("/frends/command")).map((r) => r.body as { operation: string; params: Record<string, unknown> }).filter((b) => b.operation === "human.verify");
      return verifies.map((b) => b.params.x);
    }).toEqual([150]);
    await expect.poll(() => check.locator(".fc-human-status").textContent()).toBe("验证未通过或已过期，请刷新重试");
    await page.close();
  });
});
