import { createRoot } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createRecoveryCeremony, type RecoveryDeps } from "../../../../src/friends/messages/devices/recoveryCeremony";

const BEGUN = { ceremonyId: "c1", rootTransition: false, options: { codeLength: 6, resendAfterSeconds: 30, phoneMasked: "138****0000" } };

function harness(recovery: RecoveryDeps["recovery"], reloaded = true) {
  const listeners = new Set<() => void>();
  let clock = 1_000_000;
  const calls: Array<{ step: string; body: unknown; signal: AbortSignal }> = [];
  const spy: RecoveryDeps["recovery"] = (step, body, signal) => (calls.push({ step, body, signal }), recovery(step, body, signal));
  let dispose!: () => void;
  const wizard = createRoot((done) => {
    dispose = done;
    return createRecoveryCeremony({
      recovery: spy,
      reloadDevices: async () => reloaded,
      onOwnerChange: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
      now: () => clock,
    });
  });
  return { wizard, calls, dispose, advance: (ms: number) => (clock += ms), switchOwner: () => listeners.forEach((l) => l()) };
}

describe("the recovery ceremony", () => {
  afterEach(() => vi.useRealTimers());

  it("aborts the previous step's request and ignores its late answer", async () => {
    const answers: Array<(value: unknown) => void> = [];
    const { wizard, calls } = harness(() => new Promise((resolve) => answers.push(resolve)));
    const first = wizard.begin();
    const second = wizard.begin();
    expect(calls[0]!.signal.aborted).toBe(true);
    answers[1]!({ ...BEGUN, ceremonyId: "c2" });
    answers[0]!(BEGUN);
    await Promise.all([first, second]);
    expect(wizard.ceremony()?.ceremonyId).toBe("c2");
  });

  it.each([
    ["sms", { code: "12345" }, "deviceRecoveryCodeInvalid"],
    ["sms", { code: "12a456" }, "deviceRecoveryCodeInvalid"],
    ["password", { phone: "  ", password: "x" }, "deviceRecoveryPhoneRequired"],
    ["password", { phone: "13800000000", password: "" }, "deviceRecoveryAuthFailed"],
  ] as const)("refuses a %s finish with %o before any request", async (method, fields, error) => {
    const { wizard, calls } = harness(async () => BEGUN);
    await wizard.begin();
    wizard.setMethod(method);
    if ("code" in fields) wizard.setCode(fields.code);
    else (wizard.setPhone(fields.phone), wizard.setPassword(fields.password));
    await wizard.finish();
    expect(wizard.error()).toBe(error);
    expect(calls.map((c) => c.step)).toEqual(["begin"]);
  });

  it("counts the resend down in whole seconds, finishes with the trimmed phone and clears the secrets", async () => {
    vi.useFakeTimers();
    const { wizard, calls, advance } = harness(async (step) => (step === "begin" ? BEGUN : { ok: true }), false);
    await wizard.begin();
    wizard.setMethod("sms");
    await wizard.sendCode();
    expect(wizard.secondsLeft()).toBe(30);
    advance(29_100);
    vi.advanceTimersByTime(250);
    expect(wizard.secondsLeft()).toBe(1);
    await wizard.sendCode();
    expect(calls.filter((c) => c.step === "code")).toHaveLength(1);

    wizard.setMethod("password");
    wizard.setPhone(" 13800000000 ");
    wizard.setPassword("secret");
    await wizard.finish();
    expect(calls.at(-1)!.body).toEqual({ ceremonyId: "c1", method: "password", phone: "13800000000", password: "secret" });
    expect([wizard.password(), wizard.code(), wizard.ceremony()]).toEqual(["", "", null]);
    expect(wizard.notice()).toBe("deviceRecoveryRefreshFailed");
  });

  it("forgets the ceremony and its secrets when the account changes", async () => {
    const { wizard, switchOwner, calls } = harness(async (step) => (step === "begin" ? BEGUN : new Promise(() => {})));
    await wizard.begin();
    wizard.setMethod("sms");
    wizard.setCode("123456");
    void wizard.finish();
    switchOwner();
    expect(calls.at(-1)!.signal.aborted).toBe(true);
    expect([wizard.ceremony(), wizard.code(), wizard.password(), wizard.busy()]).toEqual([null, "", "", null]);
  });
});
