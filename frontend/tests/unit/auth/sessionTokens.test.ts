import { describe, expect, it, vi } from "vitest";
import {
  createSessionTokenStore, getSessionSubject, isTerminalRefreshError, renewalDelayMs, type SessionTokenDeps,
} from "../../../src/foundation/auth/sessionTokens";
import { createCloudAccessTokenCache, sessionExpiredReloadThrottled } from "../../../src/foundation/auth/cloudAccessToken";
import { addressWithoutHandBack, readHandBack } from "../../../src/foundation/auth/handBack";

function storeWith(refreshToken: SessionTokenDeps["refreshToken"]) {
  const onAuthExpired = vi.fn();
  const clearCloud = vi.fn();
  const store = createSessionTokenStore({ refreshToken, onAuthExpired, clearCloudAccessTokenCache: clearCloud });
  return { store, onAuthExpired, clearCloud };
}

describe("access-token renewal", () => {
  it.each([
    [30, 1_000],
    [3_600, 3_540_000],
    [undefined, 1_000],
    [Number.NaN, 1_000],
    [Number.POSITIVE_INFINITY, 1_000],
    [1e12, 2 ** 31 - 1],
  ])("expires_in %s renews after %s ms", (expiresIn, delay) => {
    expect(renewalDelayMs(expiresIn)).toBe(delay);
  });

  it("renews before expiry and retries passing failures after 30/60/120/240/300/300 s", async () => {
    vi.useFakeTimers();
    try {
      const refresh = vi.fn().mockRejectedValue(Object.assign(new Error("down"), { code: "network_error", status: 0 }));
      const { store, onAuthExpired } = storeWith(refresh);
      store.set("token-a", 120);
      await vi.advanceTimersByTimeAsync(59_999);
      expect(refresh).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(refresh).toHaveBeenCalledTimes(1);
      for (const wait of [30_000, 60_000, 120_000, 240_000, 300_000, 300_000]) {
        const calls = refresh.mock.calls.length;
        await vi.advanceTimersByTimeAsync(wait - 1);
        expect(refresh).toHaveBeenCalledTimes(calls);
        await vi.advanceTimersByTimeAsync(1);
        expect(refresh).toHaveBeenCalledTimes(calls + 1);
      }
      expect(store.get()).toBe("token-a");
      expect(onAuthExpired).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("abandons a renewal after 10 s as refresh_timeout and retries", async () => {
    vi.useFakeTimers();
    try {
      const refresh = vi.fn(() => new Promise<never>(() => {}));
      const { store, onAuthExpired } = storeWith(refresh);
      store.set("token-a", 30);
      await vi.advanceTimersByTimeAsync(1_000 + 10_000);
      expect([store.get(), onAuthExpired.mock.calls.length]).toEqual(["token-a", 0]);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(refresh).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("adopts a renewed token and shares one renewal between callers", async () => {
    const refresh = vi.fn().mockResolvedValue({ access_token: "token-b", expires_in: 3600 });
    const { store } = storeWith(refresh);
    const seen: Array<string | null> = [];
    store.onSessionChange((token) => seen.push(token));
    store.set("token-a", 3600);
    await Promise.all([store.refresh(), store.refresh()]);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(["token-a", "token-b"]);
    store.clear();
  });

  it.each([
    [{ code: "invalid_grant", status: 400 }, true],
    [{ code: "local_auth_required", status: 401 }, false],
    [{ code: "network_error", status: 0 }, false],
    [{ code: "other", status: 403 }, true],
    [{ code: "other", status: 500 }, false],
  ])("failure %o is terminal: %s", async (failure, terminal) => {
    expect(isTerminalRefreshError(Object.assign(new Error("x"), failure))).toBe(terminal);
    const { store, onAuthExpired } = storeWith(() => Promise.reject(Object.assign(new Error("x"), failure)));
    store.set("token-a", 3600);
    await store.refresh();
    expect([store.get(), onAuthExpired.mock.calls.length]).toEqual(terminal ? [null, 1] : ["token-a", 0]);
    store.clear();
  });

  it("drops a renewal answer that arrives after the token changed", async () => {
    let answer!: (value: unknown) => void;
    const { store } = storeWith(() => new Promise((resolve) => (answer = resolve)) as never);
    store.set("token-a", 3600);
    const running = store.refresh();
    store.set("token-c", 3600);
    answer({ access_token: "stale", expires_in: 3600 });
    await running;
    expect(store.get()).toBe("token-c");
    store.clear();
  });

  it("reads the subject of a dotted token", () => {
    const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
    expect(getSessionSubject(`h.${part({ iss: "zuvi", sub: 42 })}.s`)).toBe('["zuvi","42"]');
    expect(getSessionSubject(`h.${part({ sub: "" })}.s`)).toBeNull();
    expect(getSessionSubject("not-a-token")).toBeNull();
  });
});

describe("cloud access token cache", () => {
  it("asks once per session, and answers locally during a rate-limit cool-down capped at 600 s", async () => {
    let now = 0;
    const requestToken = vi
      .fn()
      .mockResolvedValueOnce({ access_token: "cloud-1", user_id: 7, nickname: "N" })
      .mockRejectedValueOnce(Object.assign(new Error("busy"), { name: "AuthRequestError", status: 429, retryAfter: 5 }))
      .mockRejectedValueOnce(Object.assign(new Error("busy"), { name: "AuthRequestError", status: 429, retryAfter: 3600 }));
    let session = "s1";
    const cache = createCloudAccessTokenCache({ sessionKey: () => session, requestToken, now: () => now });

    const [a, b] = await Promise.all([cache.getCloudAccessToken(), cache.getCloudAccessToken()]);
    expect(a).toEqual({ accessToken: "cloud-1", userId: "7", userName: "N" });
    expect(b).toBe(a);

    session = "s2";
    await expect(cache.getCloudAccessToken()).rejects.toMatchObject({ status: 429 });
    now += 1_500;
    await expect(cache.getCloudAccessToken()).rejects.toMatchObject({ code: "rate_limited_cooldown", retryAfter: 4 });
    now += 4_000;
    await expect(cache.getCloudAccessToken()).rejects.toMatchObject({ status: 429, retryAfter: 3600 });
    now += 599_000;
    await expect(cache.getCloudAccessToken()).rejects.toMatchObject({ code: "rate_limited_cooldown", retryAfter: 1 });
    expect(requestToken).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["not_logged_in", 1],
    ["local_auth_required", 0],
  ])("a 401 with %s while fetching the token reports a lost session %s times", async (code, losses) => {
    const onSessionLost = vi.fn();
    const failure = Object.assign(new Error("no"), { name: "AuthRequestError", status: 401, code });
    const cache = createCloudAccessTokenCache({ sessionKey: () => "s", requestToken: vi.fn().mockRejectedValue(failure), onSessionLost });
    await expect(cache.getCloudAccessToken()).rejects.toBe(failure);
    expect(onSessionLost).toHaveBeenCalledTimes(losses);
  });

  it.each([
    [undefined, false],
    [Number.NaN, false],
    [1_000, true],
    [1_000 - 300_000, false],
  ])("reload throttle for last reload %s at 1000: %s", (last, throttled) => {
    expect(sessionExpiredReloadThrottled(last, 1_000)).toBe(throttled);
  });
});

describe("sign-in hand-back in the address", () => {
  it("reads the fragment before the query and strips the parameters", () => {
    const location = { pathname: "/index.html", search: "?zuvi_session=S1&keep=1", hash: "#access_token=A1&expires_in=3600" };
    expect(readHandBack(location)).toEqual({ sessionToken: "S1", accessToken: "A1", expiresIn: 3600 });
    expect(addressWithoutHandBack(location)).toBe("/index.html?keep=1");
    expect(readHandBack({ search: "?tovu_session=T&expires_in=-3", hash: "" })).toEqual({ sessionToken: "T", accessToken: "", expiresIn: 0 });
    expect(readHandBack({ search: "?keep=1", hash: "" })).toBeNull();
    expect(addressWithoutHandBack({ pathname: "/", search: "?keep=1", hash: "" })).toBeNull();
  });
});
