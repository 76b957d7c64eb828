// Wallet figures: balances arrive as micro-credits (`balanceUcr`, a decimal text or a safe
// integer) or, in older answers, as credits (`balance`).
const MICRO = 1_000_000;

export function microCreditsToCredits(micro: number): number {
  return micro / MICRO;
}

export function decodeWalletBalance(answer: { balanceUcr?: unknown; balance?: unknown } | null | undefined): number {
  const raw = answer?.balanceUcr;
  if (raw !== undefined && raw !== null) {
    const micro = typeof raw === "string" && /^-?\d+$/.test(raw.trim()) ? Number(raw.trim()) : raw;
    if (typeof micro !== "number" || !Number.isSafeInteger(micro)) throw new Error(`invalid balanceUcr: ${String(raw)}`);
    return microCreditsToCredits(micro) + 0;
  }
  const credits = answer?.balance;
  if (typeof credits !== "number" || !Number.isFinite(credits)) throw new Error("wallet answer has no balance");
  return credits;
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
