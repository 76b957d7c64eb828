// @vitest-environment jsdom
// The error and marker cards over a real session store: error forms and provider notices, the
// retry controller's countdown and stop, compaction numbers, notices and fallbacks.
import { fireEvent, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../../../src/foundation/i18n/language";
import { CompactionCard, ErrorCard, FallbackCard, MarkerCard, NoticeCard, OPEN_RECHARGE_EVENT } from "../../../../src/conversation/markers";
import { createRetryController } from "../../../../src/conversation/session/retry/retryController";
import { createManualClock } from "../../../support/manualClock";
import { ev, feed, makeStore, user } from "../sessionStoreSupport";
import { storeFromScript } from "./toolCardsSupport";

afterEach(() => document.body.replaceChildren());

const { store } = storeFromScript("error-cards");
const errorCard = (markerId: string) => render(() => <ErrorCard store={store} markerId={markerId} controller={null} />).container;

describe("error cards", () => {
  it.each([
    ["me_message_msg_e1", "credits", "Zuvi AI 额度不足"],
    ["me_message_msg_e2", "provider", "Zuvi AI 凭证失效"],
    ["me_message_msg_e3", "provider", "第三方模型用量限制"],
    ["me_message_msg_e4", "provider", "模型请求失败"],
    ["me_message_msg_e5", "auto", "模型上游限流rate_limited"],
    ["me_message_msg_e6", "auto", "模型输出流中断stream_interrupted"],
    ["me_message_msg_e7", "other", "出错了"],
  ])("%s takes the %s form titled %s", (markerId, form, title) => {
    const card = errorCard(markerId);
    expect(card.querySelector("[data-error-form]")!.getAttribute("data-error-form")).toBe(form);
    expect(card.querySelector(form === "credits" ? ".font-medium" : "[data-error-title]")!.textContent).toBe(title);
  });

  it("provider notices follow the interface language", async () => {
    const card = errorCard("me_message_msg_e2");
    expect(card.textContent).toContain("请重试；如果持续失败，请重新登录 Zuvi。");
    await setLanguage("en");
    try {
      expect(card.querySelector("[data-error-title]")!.textContent).toBe("Zuvi AI credentials expired");
      expect(card.textContent).toContain("Retry the request. If it keeps failing, sign in to Zuvi again.");
    } finally {
      await setLanguage("zh");
    }
  });

  it("the recharge button asks the workspace to open the recharge page", () => {
    const opened: Event[] = [];
    window.addEventListener(OPEN_RECHARGE_EVENT, (event) => opened.push(event));
    fireEvent.click([...errorCard("me_message_msg_e1").querySelectorAll("button")].find((button) => button.textContent === "去充值")!);
    expect(opened).toHaveLength(1);
  });

  it("a rate limit counts down about 5 s on the first failure; stopping shows the stopped line and a manual retry", () => {
    const clock = createManualClock();
    const made = makeStore({ promptFn: async () => ({ status: "started" }) });
    feed(made.store, [
      ev("message.end", user("u1", "修一下登录页")),
      ev("session.error", { code: "rate_limited", message: "请求过于频繁", retryable: true, tovuErrorType: "rate_limited", providerId: "zuvi", messageId: "a1" }),
    ]);
    const controller = createRetryController(made.store, { setTimeout: clock.setTimer, clearTimeout: clock.clearTimer, toast: () => {} });
    const card = render(() => <ErrorCard store={made.store} markerId="me_message_a1" controller={controller} />).container;
    expect(card.querySelector("[data-countdown]")!.textContent).toBe("约 5 秒后自动重试（第 1 次）");
    fireEvent.click([...card.querySelectorAll("button")].find((button) => button.textContent === "停止自动重试")!);
    expect(card.querySelector("[data-countdown]")).toBeNull();
    expect(card.querySelector("[data-retry-stopped]")!.textContent).toBe("已停止自动重试，可手动重试。");
    expect(card.querySelector("[data-retry]")).not.toBeNull();
    controller.dispose();
    made.store.dispose();
  });

  it("only the newest error that nothing answered offers a retry", () => {
    expect(errorCard("me_message_msg_e6").querySelector("[data-retry]")).toBeNull();
    // The newest one cannot be retried either: the engine said it is not retryable.
    expect(errorCard("me_message_msg_e7").querySelector("[data-retry]")).toBeNull();
  });
});

describe("marker cards", () => {
  it("a compaction from 120,000 to 30,000 tokens reads 120.0k → 30.0k and saves 75%; its summaries fold out", () => {
    const card = render(() => <MarkerCard store={store} markerId={[...store.internals.state.markers.values()].find((m) => m.kind === "compaction")!.id} />).container;
    expect(card.querySelector("[data-token-change]")!.textContent).toBe("120.0k → 30.0k");
    expect(card.querySelector("[data-saved]")!.textContent).toBe("节省 75%");
    expect(card.textContent).toContain("上下文已压缩（自动）");
    expect(card.textContent).toContain("查看归档前原文");
    fireEvent.click([...card.querySelectorAll("button")].find((button) => button.textContent === "展开")!);
    expect(card.textContent).toContain("已压缩较早的对话");
  });

  it.each([
    [{ tokensBefore: 800 }, "800", null],
    [{ tokensBefore: 5000, tokensAfter: 6000 }, "5.0k → 6.0k", null],
    [{ reason: "manual" }, "manual", null],
  ])("compaction %j", (fields, change, saved) => {
    const card = render(() => <CompactionCard sessionId="s" {...fields} />).container;
    expect(card.querySelector("[data-token-change]")!.textContent).toBe(change);
    expect(card.querySelector("[data-saved]")?.textContent ?? null).toBe(saved);
  });

  it("a fallback labelled terminal: shows as an error with that text; other labels as unknown types", () => {
    const terminal = render(() => <FallbackCard label="terminal:模型进程已退出" data={{ message: "exit 137" }} />).container;
    expect(terminal.querySelector("[data-error-title]")!.textContent).toBe("出错了");
    expect(terminal.querySelector("[data-terminal-text]")!.textContent).toBe("模型进程已退出");
    expect(terminal.textContent).toContain("exit 137");
    const unknown = render(() => <FallbackCard label="part:hologram" data={{ big: "x".repeat(3000) }} />).container;
    expect(unknown.textContent).toContain("未知类型 part:hologram");
    fireEvent.click(unknown.querySelector("button")!);
    expect(unknown.querySelector(".tovu-output")!.textContent).toContain("…");
  });

  it("meta lines, command output and a plain notice", () => {
    const meta = [...store.internals.state.markers.values()].filter((m) => m.kind === "meta").map((m) => render(() => <MarkerCard store={store} markerId={m.id} />).container.textContent);
    expect(meta).toEqual(["模式 → plan", "模型 → Zuvi AI/zuvi-pro · 推理档 → 高"]);
    const command = [...store.internals.state.markers.values()].find((m) => m.kind === "command")!;
    expect(render(() => <MarkerCard store={store} markerId={command.id} />).container.textContent).toContain("上下文：30.0k / 200k");
    const notice = render(() => <NoticeCard marker={{ id: "n", kind: "notice", ts: 1, customType: "info", content: "<system-notice>\n第一行\n第二行\n</system-notice>" }} />).container;
    expect(notice.querySelector("[data-notice-preview]")!.textContent).toBe("第一行");
    fireEvent.click(notice.querySelector("button")!);
    expect(notice.textContent).toContain("第一行\n第二行");
    expect(notice.textContent).not.toContain("system-notice");
  });

  it("an async-result notice lists the jobs not shown on tool rows", () => {
    const tools = storeFromScript("tool-cards").store;
    const card = render(() => <MarkerCard store={tools} markerId="mnt_note_jobs" hiddenJobIndexes={[1]} />).container;
    expect([...card.querySelectorAll("[data-job]")].map((job) => job.textContent)).toEqual(["agent://检查员已完成45s"]);
    fireEvent.click(card.querySelector("[data-job] button")!);
    expect(card.querySelector('[data-segment="markdown"]')!.textContent).toContain("没有发现问题。");
  });
});
