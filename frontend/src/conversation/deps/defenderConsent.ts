// The consent guard of one Defender panel: the change is requested only after the user ticked the
// explicit consent, with the nonce and failure the engine issued, and at most once per panel. The
// request id is made once, so the engine can tell a repeated delivery from a new request.

export interface DefenderReceiptRef {
  id: string;
  owned: boolean;
  failureId?: string;
  scope?: string;
}

/** The engine's offer for one dependency's folder. */
export interface DefenderOffer {
  eligible: boolean;
  alreadyPresent: boolean;
  scope?: string;
  nonce?: string;
  failureId?: string;
  revokeNonce?: string;
  receipt?: DefenderReceiptRef | null;
}

export interface DefenderAnswer {
  status: string;
  trustedAfter?: boolean;
}

export interface DefenderRequest {
  nonce: string;
  failureId: string;
  requestId: string;
  consent: true;
  receiptId?: string;
}

export const CONSENT_REQUIRED = "defender.explicit_consent_required";
export const ALREADY_ATTEMPTED = "defender.operation_already_attempted";

export const DENIED_CODES: ReadonlySet<string> = new Set([
  "defender.state_changed",
  "defender.consent_expired",
  "defender.explicit_consent_required",
  "defender.platform_or_diagnostic",
  "defender.not_owned",
  "defender.request_conflict",
  "defender.authority_unavailable",
  "defender.unavailable",
]);

export class DefenderConsentError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = "DefenderConsentError";
  }
}

export function createDefenderConsent(offer: DefenderOffer, revoke: boolean, createRequestId: () => string) {
  const nonce = revoke ? offer.revokeNonce : offer.nonce;
  const failureId = revoke ? offer.receipt?.failureId : offer.failureId;
  const receiptId = revoke ? offer.receipt?.id : undefined;
  const requestId = createRequestId();
  let approved = false;
  let attempted = false;

  return {
    get approved() {
      return approved;
    },
    get attempted() {
      return attempted;
    },
    approve(value: boolean) {
      approved = value;
    },
    /** Marks the attempt and makes the call, or refuses without calling. */
    async submit(call: (request: DefenderRequest) => Promise<DefenderAnswer>): Promise<DefenderAnswer> {
      if (attempted) throw new DefenderConsentError(ALREADY_ATTEMPTED);
      const allowed = revoke ? offer.receipt?.owned === true && Boolean(receiptId) : offer.eligible;
      if (!approved || !nonce || !failureId || !allowed) throw new DefenderConsentError(CONSENT_REQUIRED);
      attempted = true;
      return call({ nonce, failureId, requestId, consent: true, ...(receiptId ? { receiptId } : {}) });
    },
  };
}

export type DefenderConsent = ReturnType<typeof createDefenderConsent>;

/** The text key of a finished request: the integrity warning comes before the status. */
export function defenderResultKey(outcome: { answer: DefenderAnswer } | { error: unknown }): string {
  if ("answer" in outcome) {
    if (outcome.answer.trustedAfter === false) return "settings.deps.defender.integrityChanged";
    const known = ["added", "cancelled", "failed", "revoked"];
    return known.includes(outcome.answer.status) ? `settings.deps.defender.${outcome.answer.status}` : "settings.deps.defender.unknown";
  }
  const code = (outcome.error as { code?: unknown } | null)?.code;
  return typeof code === "string" && DENIED_CODES.has(code) ? "settings.deps.defender.denied" : "settings.deps.defender.unknown";
}
