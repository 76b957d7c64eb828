import { describe, expect, it } from "vitest";
import {
  accessErrorText,
  appGrantsEntry,
  canManageAccess,
  clearAppGrants,
  createAdmissionChecker,
  loadAppGrants,
  privateAppBadgeText,
  type AdmissionState,
} from "../../../src/apps/access";
import { parseTipAmount, tipFailure, formatPoints } from "../../../src/apps/tip/tipRules";
import { createManualClock, until } from "../../support/manualClock";
import { useFakeDaemon } from "../support/fakeDaemon";

const { fakes, daemonLog } = useFakeDaemon();

const grants = (count: number) =>
  Array.from({ length: count }, (_, i) => ({ user_id: `u${i}`, display_name: i === 1 ? "" : `用户${i}`, phone_hint: `138****000${i}` }));

describe("private-app tooltips and the grant cache", () => {
  it("lists five grants and the count of everyone who has access", async () => {
    clearAppGrants();
    await fakes().control("daemon", "market", { access: { notes: { visibility: "private", grants: grants(7) } } });
    expect(privateAppBadgeText("notes", { owned: true, unpublished: false })).toBe("私有应用 · 正在查询可访问名单…");
    await until(() => appGrantsEntry("notes") !== undefined);
    expect(privateAppBadgeText("notes", { owned: true, unpublished: false })).toBe(
      "私有应用 · 可访问：我、用户0（138****0000）、138****0001、用户2（138****0002）、用户3（138****0003）、用户4（138****0004） 等 8 人",
    );
    expect(privateAppBadgeText("notes", { owned: false, unpublished: false })).toBe("私有应用：仅作者与授权用户可使用");
    expect(privateAppBadgeText("notes", { owned: true, unpublished: true })).toBe("私有应用 · 未发布，仅本机可用");
  });

  it("shares one request, skips a ready app unless forced, and reports a failed read", async () => {
    clearAppGrants();
    const [a, b] = await Promise.all([loadAppGrants("demo.app"), loadAppGrants("demo.app")]);
    expect(a).toBe(b);
    expect(privateAppBadgeText("demo.app", { owned: true, unpublished: false })).toBe("私有应用 · 仅我自己可访问");
    await loadAppGrants("demo.app");
    expect((await daemonLog()).filter((r) => r.url === "/ext/market/access/demo.app")).toHaveLength(1);
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/access/demo.app", status: 403, body: { ok: false, error: "APP_OWNER_REQUIRED" } });
    expect(await loadAppGrants("demo.app", true)).toEqual({ state: "error" });
    expect(privateAppBadgeText("demo.app", { owned: true, unpublished: false })).toBe("私有应用 · 名单查询失败，可在右键菜单「应用权限管理」重试");
  });

  it("aborts a running request when its app is cleared", async () => {
    clearAppGrants();
    await fakes().control("daemon", "script", { method: "GET", path: "/ext/market/access/notes", hang: true });
    const running = loadAppGrants("notes");
    clearAppGrants("notes");
    expect(await running).toEqual({ state: "error" });
    expect(appGrantsEntry("notes")).toBeUndefined();
  });

  it.each([
    [{ message: "Error: 已被锁定 " }, "已被锁定"],
    [{ error: "PHONE_NOT_REGISTERED" }, "该手机号尚未注册 Zuvi"],
    [{ error: "APP_OWNER_REQUIRED" }, "只有应用作者可以管理访问权限"],
    [{ error: "SOMETHING_ELSE" }, "SOMETHING_ELSE"],
    [{}, "访问权限请求失败，请重试"],
  ])("shows %j as %s", (answer, text) => {
    expect(accessErrorText(answer)).toBe(text);
  });
});

describe("author admission", () => {
  const answer = (data: Record<string, unknown>) => ({ ok: true, data: { appId: "notes", listed: true, owned: true, visibility: "private", ...data } });

  function checker(request: (appId: string, signal: AbortSignal) => Promise<unknown>, scope = () => "s1" as string | null) {
    const clock = createManualClock();
    const states: Array<AdmissionState | null> = [];
    const check = createAdmissionChecker({ scope, onState: (state) => states.push(state), request, setTimer: clock.setTimer, clearTimer: clock.clearTimer });
    return { clock, states, check, last: () => states.at(-1) };
  }

  it.each([
    ["the asked app", answer({}), "ready"],
    ["another app", answer({ appId: "other" }), "error"],
    ["an unknown visibility", answer({ visibility: "internal" }), "error"],
    ["no ok", { data: answer({}).data }, "error"],
  ])("an answer for %s ends %s", async (_, body, phase) => {
    const { check, last } = checker(async () => body);
    check.open("notes", 1);
    expect(last()?.phase).toBe("pending");
    await until(() => last()?.phase !== "pending");
    expect(last()?.phase).toBe(phase);
    expect(canManageAccess(last(), "notes", 1, "s1")).toBe(phase === "ready");
  });

  it("ends in error with ownership_timeout after 5 s of silence", async () => {
    let aborted: unknown = null;
    const { check, clock, last } = checker((_, signal) => new Promise((_, reject) => signal.addEventListener("abort", () => reject((aborted = signal.reason)))));
    check.open("notes");
    await clock.advance(4_999);
    expect(last()?.phase).toBe("pending");
    await clock.advance(1);
    await until(() => last()?.phase === "error");
    expect((aborted as Error).message).toBe("ownership_timeout");
  });

  it("asks again when the sign-in scope changed during a check, and ends ready under the new scope", async () => {
    let scope = "s1";
    let calls = 0;
    const { check, last } = checker(async () => {
      calls += 1;
      if (calls === 1) scope = "s2";
      return answer({});
    }, () => scope);
    check.open("notes", 7);
    await until(() => last()?.phase === "ready");
    expect(calls).toBe(2);
    expect(last()).toMatchObject({ scope: "s2", phase: "ready" });
    expect(canManageAccess(last(), "notes", 7, "s1")).toBe(false);
    expect(canManageAccess(last(), "notes", 7, "s2")).toBe(true);
    check.close();
    expect(last()).toBeNull();
  });

  it("reads the daemon's admission answer, fresh each time", async () => {
    await fakes().control("daemon", "market", { items: [{ id: "notes", name: "笔记", version: "1.0.0", owned: true }] });
    const { check, last } = checker((id, signal) => import("../../../src/apps/access").then((m) => m.fetchAppAdmission(id, signal)));
    check.open("notes");
    await until(() => last()?.phase !== "pending");
    expect(last()).toMatchObject({ phase: "ready", decision: { appId: "notes", listed: true, owned: true, visibility: "public" } });
  });
});

describe("tip rules", () => {
  it.each([
    ["10000", { kind: "ok", amount: 10000 }],
    ["10001", { kind: "tooLarge" }],
    [" 50 ", { kind: "ok", amount: 50 }],
    ["1e3", { kind: "invalid" }],
    ["0", { kind: "invalid" }],
    ["-5", { kind: "invalid" }],
    ["12.5", { kind: "invalid" }],
    ["99999999999999999999", { kind: "invalid" }],
  ])("reads the amount %j as %j", (text, parsed) => {
    expect(parseTipAmount(text)).toEqual(parsed);
  });

  it("maps refusals in order", () => {
    const table: Array<[Parameters<typeof tipFailure>[0], number | null, string, Record<string, string>?]> = [
      [{ ok: false, status: 402 }, 1200, "apps.tip.errorInsufficient", { shortage: "3,800" }],
      [{ ok: false, status: 400, error: "insufficient_points" }, null, "apps.tip.errorInsufficientUnknown"],
      [{ ok: false, status: 400, error: "amount_limit", max: 5000 }, 0, "apps.tip.errorAmountLimit", { max: "5,000" }],
      [{ ok: false, status: 429, error: "daily_limit", remaining: 1500 }, 0, "apps.tip.errorDailyLimit", { remaining: "1,500" }],
      [{ ok: false, status: 400, error: "self_tip" }, 0, "apps.tip.selfTip"],
      [{ ok: false, status: 400, error: "tip_unsupported" }, 0, "apps.tip.errorUnsupported"],
      [{ ok: false, status: 409, error: "rate_limited" }, 0, "apps.tip.errorVoided"],
      [{ ok: false, status: 400, error: "tip_voided" }, 0, "apps.tip.errorVoided"],
      [{ ok: false, status: 429 }, 0, "apps.tip.errorRateLimited"],
      [{ ok: false, status: 502 }, 0, "apps.tip.errorWallet"],
      [{ ok: false, status: 400, error: "NEED_LOGIN" }, 0, "apps.tip.errorNeedLogin"],
      [{ ok: false, status: 500 }, 0, "apps.tip.errorGeneric"],
    ];
    for (const [outcome, balance, key, values] of table) {
      const failure = tipFailure(outcome, 5000, balance);
      expect([failure.key, failure.values]).toEqual([key, values]);
    }
    expect(tipFailure({ ok: false, status: 409 }, 10, 0)).toMatchObject({ show: "toast", newTipId: true });
    expect(tipFailure({ ok: false, error: "self_tip" }, 10, 0)).toMatchObject({ close: true });
    expect(formatPoints(1234567)).toBe("1,234,567");
  });
});
