// Wallet figures: balances arrive as micro-credits (`balanceUcr`, a decimal text or a safe
// integer) or, in older answers, as credits (`balance`).
const MICRO = 1_000_000;

export function microCreditsToCredits(micro: number): number {
  return micro / MICRO;
}

const INT64_MAX = "9223372036854775807";
const INT64_MIN_MAGNITUDE = "9223372036854775808";

/**
 * Credits from a wallet answer. Micro-credits are split as text (whole credits and the last six
 * digits), so int64 amounts beyond 2^53 keep their exact fraction.
 */
export function decodeWalletBalance(answer: { balanceUcr?: unknown; balance?: unknown } | null | undefined): number {
  const raw = answer?.balanceUcr;
  if (raw === undefined || raw === null) {
    const credits = answer?.balance;
    if (typeof credits !== "number" || !Number.isFinite(credits)) throw new Error("Invalid wallet balance");
    return credits;
  }
  const text = typeof raw === "number" && Number.isSafeInteger(raw) ? String(raw) : raw;
  if (typeof text !== "string" || !/^-?(?:0|[1-9]\d{0,18})$/.test(text)) throw new Error("Invalid wallet µcr balance");
  const negative = text.startsWith("-");
  const digits = negative ? text.slice(1) : text;
  if (digits.length === 19 && digits > (negative ? INT64_MIN_MAGNITUDE : INT64_MAX)) {
    throw new Error("Wallet µcr balance exceeds int64");
  }
  const whole = Number(digits.slice(0, -6) || "0");
  const fraction = Number(digits.slice(-6)) / MICRO;
  const value = whole + fraction;
  if (value === 0) return 0;
  return negative ? -value : value;
}

export function formatCredits(value: number, locale = "zh-CN"): string {
  if (!Number.isFinite(value)) return "—";
  return value.toLocaleString(locale, { maximumFractionDigits: 6 });
}

export function creditDirection(micro: number): "spent" | "received" | "zero" {
  return micro > 0 ? "spent" : micro < 0 ? "received" : "zero";
}

export function formatCompactCredits(value: number): string {
  if (!Number.isFinite(value)) return "—";
  if (value === 0) return "0";
  const magnitude = Math.abs(value);
  if (magnitude >= 100) return String(Math.round(value));
  return value.toFixed(magnitude < 0.01 ? 6 : 2).replace(/0+$/, "").replace(/\.$/, "");
}

export function formatSignedCredits(micro: number, formatter: (credits: number) => string = formatCompactCredits): string {
  if (micro === 0) return "0";
  return (creditDirection(micro) === "spent" ? "-" : "+") + formatter(Math.abs(microCreditsToCredits(micro)));
}
