// The Defender consent guard and the result texts: nothing is requested without the ticked box,
// the engine's nonce and failure, and an eligible offer (or an owned receipt to undo); never twice.
import { describe, expect, it, vi } from "vitest";
import { createDefenderConsent, defenderResultKey, type DefenderOffer } from "../../../../src/conversation/deps/defenderConsent";

const offer: DefenderOffer = {
  eligible: true,
  alreadyPresent: false,
  scope: "C:\\Users\\张三\\Zuvi\\deps",
  nonce: "n-add",
  failureId: "f-1",
  revokeNonce: "n-undo",
  receipt: { id: "r-1", owned: true, failureId: "f-0" },
};
const answer = async () => ({ status: "added", trustedAfter: true });

describe("Defender consent guard", () => {
  it("asks for consent first, then sends once with one request id", async () => {
    const call = vi.fn(answer);
    const guard = createDefenderConsent(offer, false, () => "req-1");
    await expect(guard.submit(call)).rejects.toMatchObject({ code: "defender.explicit_consent_required" });
    guard.approve(true);
    await guard.submit(call);
    await expect(guard.submit(call)).rejects.toMatchObject({ code: "defender.operation_already_attempted" });
    expect(call.mock.calls).toEqual([[{ nonce: "n-add", failureId: "f-1", requestId: "req-1", consent: true }]]);
  });

  it.each([
    ["an ineligible offer", { ...offer, eligible: false }, false],
    ["an offer without a nonce", { ...offer, nonce: undefined }, false],
    ["undoing a receipt someone else owns", { ...offer, receipt: { id: "r-1", owned: false, failureId: "f-0" } }, true],
    ["undoing without a revoke nonce", { ...offer, revokeNonce: undefined }, true],
  ])("refuses %s without calling", async (_name, given, revoke) => {
    const call = vi.fn(answer);
    const guard = createDefenderConsent(given as DefenderOffer, revoke as boolean, () => "req");
    guard.approve(true);
    await expect(guard.submit(call)).rejects.toMatchObject({ code: "defender.explicit_consent_required" });
    expect(call).not.toHaveBeenCalled();
  });

  it("undoes with the revoke nonce, the receipt's failure and its id", async () => {
    const call = vi.fn(async () => ({ status: "revoked", trustedAfter: true }));
    const guard = createDefenderConsent(offer, true, () => "req-2");
    guard.approve(true);
    await guard.submit(call);
    expect(call).toHaveBeenCalledWith({ nonce: "n-undo", failureId: "f-0", requestId: "req-2", consent: true, receiptId: "r-1" });
  });

  it.each([
    [{ answer: { status: "added", trustedAfter: false } }, "settings.deps.defender.integrityChanged"],
    [{ answer: { status: "added", trustedAfter: true } }, "settings.deps.defender.added"],
    [{ answer: { status: "cancelled" } }, "settings.deps.defender.cancelled"],
    [{ answer: { status: "surprising" } }, "settings.deps.defender.unknown"],
    [{ error: { status: 409, code: "defender.not_owned" } }, "settings.deps.defender.denied"],
    [{ error: { status: 409, code: "defender.consent_expired" } }, "settings.deps.defender.denied"],
    [{ error: new Error("socket hang up") }, "settings.deps.defender.unknown"],
  ])("shows %j as %s", (outcome, key) => {
    expect(defenderResultKey(outcome)).toBe(key);
  });
});
