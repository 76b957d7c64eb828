import { afterEach, describe, expect, it } from "vitest";
import { normalizeAvatar } from "../../../src/foundation/cloud/avatar";
import { decodeWalletBalance, formatCompactCredits, formatSignedCredits } from "../../../src/foundation/cloud/wallet";

describe("wallet figures", () => {
  it.each([
    [{ balanceUcr: "1500000" }, 1.5],
    [{ balanceUcr: -2 }, -0.000002],
    [{ balance: 3 }, 3],
    [{ balanceUcr: "0", balance: 9 }, 0],
    [{ balanceUcr: "-0" }, 0],
    [{ balanceUcr: "9223372036854775807" }, 9223372036854.775807],
    [{ balanceUcr: "-9223372036854775808" }, -9223372036854.775808],
  ])("decodes %o as %s credits", (answer, credits) => {
    expect(decodeWalletBalance(answer)).toBe(credits);
  });

  it.each([
    [{ balanceUcr: "9223372036854775808" }, "Wallet µcr balance exceeds int64"],
    [{ balanceUcr: "-9223372036854775809" }, "Wallet µcr balance exceeds int64"],
    [{ balanceUcr: "1.5" }, "Invalid wallet µcr balance"],
    [{ balanceUcr: "007" }, "Invalid wallet µcr balance"],
    [{ balanceUcr: 2 ** 60 }, "Invalid wallet µcr balance"],
    [{}, "Invalid wallet balance"],
  ])("rejects %o", (answer, message) => {
    expect(() => decodeWalletBalance(answer)).toThrow(message);
  });

  it.each([
    [0, "0"], [150.4, "150"], [1.5, "1.5"], [12.345, "12.35"], [0.001234, "0.001234"], [Number.NaN, "—"],
  ])("compact %s is %s", (value, text) => {
    expect(formatCompactCredits(value)).toBe(text);
  });

  it("signs spent and received amounts", () => {
    expect([formatSignedCredits(2_500_000), formatSignedCredits(-1_000_000), formatSignedCredits(0)]).toEqual(["-2.5", "+1", "0"]);
  });
});

describe("avatar addresses", () => {
  afterEach(() => delete (globalThis as { window?: unknown }).window);
  it("maps an avatar file on any host to the account's public avatar path", () => {
    const base = "http://127.0.0.1:18080";
    expect(normalizeAvatar({ avatar: "https://cdn.example/x/avatars/42.PNG?v=3" }).avatar).toBe(`${base}/api/v1/public/users/42/avatar`);
    expect(normalizeAvatar({ avatar: "/api/v1/public/users/7/avatar" }).avatar).toBe(`${base}/api/v1/public/users/7/avatar`);
    const other = { avatar: "https://cdn.example/avatars/me.png" };
    expect(normalizeAvatar(other)).toBe(other);
  });
});
