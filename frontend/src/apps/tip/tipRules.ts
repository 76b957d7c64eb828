// The rules of tipping an app's author: amounts, the message limit and what a refused tip means.
import type { TipOutcome } from "../api";

export const TIP_PRESETS = [10, 50, 100, 500] as const;
export const TIP_DEFAULT = "50";
export const TIP_MIN = 1;
export const TIP_MAX = 10_000;
export const TIP_MESSAGE_MAX = 100;

export type TipAmount = { kind: "ok"; amount: number } | { kind: "invalid" } | { kind: "tooLarge" };

/** Only a trimmed text of digits that is a safe integer is an amount. */
export function parseTipAmount(text: string): TipAmount {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return { kind: "invalid" };
  const amount = Number(trimmed);
  if (!Number.isSafeInteger(amount) || amount < TIP_MIN) return { kind: "invalid" };
  if (amount > TIP_MAX) return { kind: "tooLarge" };
  return { kind: "ok", amount };
}

/** A whole number with thousands commas. */
export const formatPoints = (value: number): string => Math.trunc(value).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");

export type TipFailure =
  | { show: "bar"; key: string; values?: Record<string, string>; recharge?: boolean }
  | { show: "toast"; key: string; values?: Record<string, string>; close?: boolean; newTipId?: boolean };

/** What the dialog does for a refused tip; the conditions are tried in this order. */
export function tipFailure(outcome: Extract<TipOutcome, { ok: false }>, amount: number, balance: number | null): TipFailure {
  const { status, error } = outcome;
  if (status === 402 || error === "insufficient_points") {
    return balance === null
      ? { show: "bar", key: "apps.tip.errorInsufficientUnknown", recharge: true }
      : { show: "bar", key: "apps.tip.errorInsufficient", values: { shortage: formatPoints(Math.max(0, amount - balance)) }, recharge: true };
  }
  if (error === "amount_limit") return { show: "bar", key: "apps.tip.errorAmountLimit", values: { max: formatPoints(outcome.max ?? TIP_MAX) } };
  if (error === "daily_limit") return { show: "toast", key: "apps.tip.errorDailyLimit", values: { remaining: formatPoints(outcome.remaining ?? 0) } };
  if (error === "self_tip") return { show: "toast", key: "apps.tip.selfTip", close: true };
  if (error === "not_published" || error === "tip_unsupported") return { show: "toast", key: "apps.tip.errorUnsupported", close: true };
  if (status === 409 || error === "tip_voided") return { show: "toast", key: "apps.tip.errorVoided", newTipId: true };
  if (status === 429 || error === "rate_limited") return { show: "toast", key: "apps.tip.errorRateLimited" };
  if (status === 502 || error === "wallet_unavailable") return { show: "toast", key: "apps.tip.errorWallet" };
  if (status === 401 || error === "NEED_LOGIN") return { show: "toast", key: "apps.tip.errorNeedLogin" };
  return { show: "toast", key: "apps.tip.errorGeneric" };
}
