// Whether the signed-in user is the author of an app (and so may manage its access): the
// daemon's admission answer, checked once per opening of a menu, under the identity it was asked
// for. A check that outlives a sign-in change is asked again.
import { decodeJwtPayload } from "../../foundation/cloud/jwtPayload";
import { appsFetch, checkedId, isObject, readAnswer } from "../api/request";

export interface AdmissionDecision {
  appId: string;
  listed: boolean;
  owned: boolean;
  visibility: "public" | "private";
}

export interface AdmissionState {
  appId: string;
  context: unknown;
  scope: string | null;
  phase: "pending" | "ready" | "error";
  decision?: AdmissionDecision;
}

export const ADMISSION_INVALID = "应用作者信息响应无效";
export const ADMISSION_TIMEOUT_MS = 5_000;

/** The decision of an answer for `appId`; anything else fails. */
export function readAdmission(answer: unknown, appId: string): AdmissionDecision {
  const data = isObject(answer) && answer.ok === true && isObject(answer.data) ? answer.data : null;
  if (
    !data ||
    data.appId !== appId ||
    typeof data.listed !== "boolean" ||
    typeof data.owned !== "boolean" ||
    (data.visibility !== "public" && data.visibility !== "private")
  ) {
    throw new Error(ADMISSION_INVALID);
  }
  return { appId, listed: data.listed, owned: data.owned, visibility: data.visibility };
}

/** The daemon's raw admission answer (validated by the checker). */
export async function fetchAppAdmission(appId: string, signal?: AbortSignal): Promise<unknown> {
  const path = checkedId(appId);
  if (!path) throw new Error(ADMISSION_INVALID);
  const response = await appsFetch(`/ext/market/admission/${path}`, { signal, cache: "no-store" });
  if (!response.ok) throw new Error(`应用作者信息暂不可用 (${response.status})`);
  return readAnswer(response);
}

/** The scope key of a session token: [iss, sub, device_id] as JSON text, or null. */
export function admissionScopeKey(token: string | null | undefined): string | null {
  const claims = decodeJwtPayload(token);
  const sub = claims?.sub;
  if (!claims || !((typeof sub === "string" && sub !== "") || typeof sub === "number")) return null;
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return JSON.stringify([text(claims.iss), String(sub), text(claims.device_id)]);
}

export interface AdmissionCheckerOptions {
  scope: () => string | null;
  onState: (state: AdmissionState | null) => void;
  timeoutMs?: number;
  request?: (appId: string, signal: AbortSignal) => Promise<unknown>;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export function createAdmissionChecker(options: AdmissionCheckerOptions) {
  const timeoutMs = options.timeoutMs ?? ADMISSION_TIMEOUT_MS;
  const request = options.request ?? fetchAppAdmission;
  const setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
  const clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  let disposed = false;
  let current: { appId: string; context: unknown; scope: string | null; controller: AbortController; timer: unknown } | null = null;

  function cancel(): void {
    if (!current) return;
    clearTimer(current.timer);
    current.controller.abort();
  }

  function open(appId: string, context?: unknown): void {
    if (disposed) return;
    cancel();
    const controller = new AbortController();
    const check = { appId, context, scope: options.scope(), controller, timer: null as unknown };
    current = check;
    options.onState({ appId, context, scope: check.scope, phase: "pending" });
    const timedOut = new Promise<never>((_, reject) => {
      check.timer = setTimer(() => {
        const error = new Error("ownership_timeout");
        controller.abort(error);
        reject(error);
      }, timeoutMs);
    });
    void Promise.race([request(appId, controller.signal), timedOut]).then(
      (answer) => finish(check, () => readAdmission(answer, appId)),
      (error) => finish(check, () => {
        throw error;
      }),
    );
  }

  function finish(check: NonNullable<typeof current>, decide: () => AdmissionDecision): void {
    if (disposed || current !== check) return;
    clearTimer(check.timer);
    if (options.scope() !== check.scope) {
      open(check.appId, check.context);
      return;
    }
    const base = { appId: check.appId, context: check.context, scope: check.scope };
    try {
      options.onState({ ...base, phase: "ready", decision: decide() });
    } catch {
      options.onState({ ...base, phase: "error" });
    }
  }

  function close(): void {
    cancel();
    current = null;
    options.onState(null);
  }

  return {
    open,
    close,
    /** Asks the open check again (for a new identity), or closes when none is open. */
    invalidate(): void {
      if (current) open(current.appId, current.context);
      else close();
    },
    dispose(): void {
      close();
      disposed = true;
    },
  };
}

/** Whether the user may manage the app's access, per this admission state. */
export function canManageAccess(state: AdmissionState | null | undefined, appId: string, context?: unknown, scope?: string | null): boolean {
  if (!state || state.appId !== appId || state.phase !== "ready" || !state.decision) return false;
  if (context !== undefined && state.context !== context) return false;
  if (scope !== undefined && state.scope !== scope) return false;
  return state.decision.listed && state.decision.owned;
}
