import { describe, expect, it } from "vitest";
import {
  accountName,
  accountsView,
  poolTabs,
  poolTime,
  rotationLine,
  rotationRecordsNewestFirst,
  servingCredential,
  twoClick,
  usageBar,
  type PoolAccount,
} from "../../../../../src/workspace/settings/providers/credentialPool";
import type { Provider } from "../../../../../src/workspace/settings/providers/providersModel";

const both = { oauthSupported: true, apiKeySupported: true };
const provider = (extra: Partial<Provider>): Provider => ({ id: "codex", name: "Codex", kind: "builtin", ...extra });
const local = (month: number, day: number, hour: number, minute: number) => new Date(2026, month - 1, day, hour, minute).getTime();

describe("pool tabs", () => {
  it.each([
    ["connected by OAuth opens on the accounts", provider({ connected: true, authType: "oauth", auth: both }), ["oauth", "keys"], "oauth"],
    ["not connected opens on the keys", provider({ connected: false, auth: both }), ["oauth", "keys"], "keys"],
    ["connected by key opens on the keys", provider({ connected: true, authType: "apikey", auth: { ...both, apiKeyConfigured: true } }), ["oauth", "keys"], "keys"],
    ["OAuth only has no keys tab to open", provider({ connected: false, auth: { oauthSupported: true } }), ["oauth"], "oauth"],
    ["without auth the authType decides", provider({ connected: true, authType: "oauth" }), ["oauth"], "oauth"],
  ])("%s", (_case, p, tabs, initial) => {
    expect(poolTabs(p)).toEqual({ tabs, initial });
  });
});

describe("serving credential", () => {
  const keys = (current: string | null) => ({ current, keys: [{ id: "k1", preview: "sk-…a1", isCurrent: current === "k1" }] });
  const accounts: PoolAccount[] = [
    { id: "a1", nickname: "停用号", disabledCause: "quota" },
    { id: "a2", identityKey: "me@example.com", disabledCause: null },
    { id: "a3", nickname: "主号", disabledCause: null, isCurrent: true },
  ];
  const p = provider({ connected: true, auth: both });

  it("names the current key before any account", () => {
    expect(servingCredential(p, keys("k1"), accounts)).toBe("sk-…a1");
  });

  it("names the current active account, else the first active one, when no key serves", () => {
    expect(servingCredential(p, keys(null), accounts)).toBe("主号");
    expect(servingCredential(p, keys(null), accounts.slice(0, 2))).toBe("me@example.com");
    expect(servingCredential(p, keys(null), accounts.slice(0, 1))).toBeNull();
  });

  it("names nothing while a list it needs is still unknown", () => {
    expect(servingCredential(p, null, accounts)).toBeNull();
    expect(servingCredential(p, keys(null), null)).toBeNull();
    // A provider without keys needs only its accounts.
    expect(servingCredential(provider({ auth: { oauthSupported: true } }), null, accounts)).toBe("主号");
  });
});

describe("accounts", () => {
  it.each([
    [{ id: "7", nickname: "小号", identityKey: "x@y" }, "小号"],
    [{ id: "7", nickname: "", identityKey: "x@y" }, "x@y"],
    [{ id: "7", nickname: null, identityKey: null }, "#7"],
  ])("names %j %s", (account, name) => {
    expect(accountName(account as PoolAccount)).toBe(name);
  });

  it.each([
    ["accounts known", { accounts: [{}], probed: false }, false, true, "list"],
    ["first probe runs", { accounts: [], probed: false }, false, true, "probing"],
    ["nothing loaded, probe runs", null, false, true, "probing"],
    ["probed and empty", { accounts: [], probed: true }, false, true, "empty"],
    ["load failed", null, true, false, "failed"],
    ["loaded empty", { accounts: [], probed: false }, false, false, "empty"],
  ])("the tab shows its state when %s", (_case, entry, failed, probing, view) => {
    expect(accountsView(entry, failed, probing)).toBe(view);
  });

  it.each([
    ["given fraction", { used: 30, limit: 100, usedFraction: 0.3, status: "ok" }, { used: "30", limit: "100", fraction: 0.3, tone: "success" }],
    ["derived from the amounts", { used: 45, limit: 50, status: "warning" }, { used: "45", limit: "50", fraction: 0.9, tone: "warning" }],
    ["over the limit is a full bar", { used: 120, limit: 100, usedFraction: 1.2, status: "exhausted" }, { used: "120", limit: "100", fraction: 1, tone: "danger" }],
    ["unknown amounts", { label: "周" }, { used: "?", limit: "?", fraction: null, tone: "success" }],
    ["a zero limit does not divide", { used: 3, limit: 0 }, { used: "3", limit: "0", fraction: null, tone: "success" }],
  ])("usage bar: %s", (_case, window, bar) => {
    expect(usageBar(window)).toEqual(bar);
  });

  it("writes expiry and reset times as MM-DD HH:MM from milliseconds or ISO text", () => {
    const at = local(3, 7, 9, 5);
    expect(poolTime(at)).toBe("03-07 09:05");
    expect(poolTime(new Date(at).toISOString())).toBe("03-07 09:05");
    for (const unknown of [null, undefined, "", "soon", Number.NaN]) expect(poolTime(unknown)).toBe("");
  });
});

describe("rotation history", () => {
  const ts = local(12, 1, 8, 30);
  it.each([
    [{ ts, outcome: "rotated", from: "主号", to: "备号", tried: 1, total: 3 }, "success", "自动切换 主号 → 备号 · 第 1/3 棒"],
    [{ ts, outcome: "rotated", from: "主号", tried: 2 }, "success", "自动切换 主号 → ? · 第 2/? 棒"],
    [{ ts, outcome: "exhausted", from: "主号", tried: 3, total: 3 }, "warning", "全池试尽，已还原原账号 · 从 主号 · 第 3/3 棒"],
    [{ ts, outcome: "exhausted" }, "warning", "全池试尽，已还原原账号"],
    [{ ts, outcome: "failed", code: "auth.expired", tried: 1, total: 2 }, "danger", "自动切换失败（auth.expired） · 第 1/2 棒"],
    [{ ts, outcome: "no_pool", tried: 1, total: 1 }, "muted", "未切换：账号池为空"],
  ])("%j", (record, tone, text) => {
    expect(rotationLine(record)).toEqual({ time: "12-01 08:30", tone, text });
  });

  it("puts the newest record first and undated ones last in their order", () => {
    const records = [{ ts: 1, outcome: "a" }, { outcome: "b" }, { ts: 3, outcome: "c" }, { outcome: "d" }];
    expect(rotationRecordsNewestFirst(records).map((r) => r.outcome)).toEqual(["c", "a", "b", "d"]);
  });
});

describe("two-click confirmation", () => {
  it("arms on the first click, fires on the second, and a click elsewhere re-arms that one", () => {
    let step = twoClick(null, "disconnect:a1");
    expect(step).toEqual({ armed: "disconnect:a1", fire: false });
    step = twoClick(step.armed, "activate:a1");
    expect(step).toEqual({ armed: "activate:a1", fire: false });
    step = twoClick(step.armed, "activate:a1");
    expect(step).toEqual({ armed: null, fire: true });
    // Firing disarms: the next click asks again.
    expect(twoClick(step.armed, "activate:a1").fire).toBe(false);
  });
});
