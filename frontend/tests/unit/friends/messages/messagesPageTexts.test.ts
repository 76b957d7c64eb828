import { describe, expect, it } from "vitest";
import { friendNotificationKindText, messagesPageText, messagesPageTexts } from "../../../../src/friends/messages/messagesPageTexts";

describe("messages page texts", () => {
  it("holds 192 keys, each with a Chinese and an English text", () => {
    const rows = Object.entries(messagesPageTexts);
    expect(rows).toHaveLength(192);
    for (const [key, [zh, en]] of rows) {
      expect(zh.trim(), key).not.toBe("");
      expect(en.trim(), key).not.toBe("");
    }
  });

  it("picks Chinese for any zh tag and fills placeholders", () => {
    expect(messagesPageText("deviceRecoveryResend", { seconds: 7 }, "zh-CN")).toBe("7 秒后可重发");
    expect(messagesPageText("deviceRecoveryResend", { seconds: 7 }, "en")).toBe("Resend in 7s");
    expect(messagesPageText("deviceRecoveryCodeDestination", { phone: "138****0000" }, "zh")).toBe("专用验证码将发送至 138****0000");
  });

  it.each([
    ["friend.request.received", "发来好友申请"],
    ["friend.device.shared", "设备文字权限已保存"],
    ["friend.device.available", "向你开放了设备文字通信"],
    ["friend.group.changed", "好友信息发生变化"],
    ["__proto__", "好友信息发生变化"],
  ])("notification kind %s", (kind, text) => expect(messagesPageText(friendNotificationKindText(kind), undefined, "zh")).toBe(text));
});
