// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNotificationUnread, NOTIFICATION_UNREAD_REFRESH_MS } from "../../../../src/friends/messages/notifications/notificationUnread";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

function harness() {
  let owner: string | null = "1";
  const listeners = new Set<() => void>();
  const answers: ReturnType<typeof deferred<unknown>>[] = [];
  const load = vi.fn(() => {
    const next = deferred<unknown>();
    answers.push(next);
    return next.promise;
  });
  const unread = createNotificationUnread({
    load,
    ownerId: () => owner,
    onOwnerChange: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
  });
  return {
    unread,
    load,
    answers,
    switchOwner(next: string | null) {
      owner = next;
      for (const listener of listeners) listener();
    },
  };
}


describe("the notification unread count", () => {
  let visibility: DocumentVisibilityState = "visible";
  beforeEach(() => {
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("joins a running request and keeps an answer only for the account that asked", async () => {
    const { unread, load, answers, switchOwner } = harness();
    const first = unread.refresh();
    const joined = unread.refresh();
    expect(load).toHaveBeenCalledTimes(1);
    answers[0]!.resolve({ count: 4 });
    await Promise.all([first, joined]);
    expect(unread.count()).toBe(4);

    const late = unread.refresh();
    switchOwner("2");
    answers[1]!.resolve({ count: 9 });
    await late;
    expect(unread.count()).toBe(0);
    switchOwner("1");
    expect(unread.count()).toBe(4);
  });

  it("marks a failed or malformed answer stale and keeps the last count", async () => {
    const { unread, answers } = harness();
    const ok = unread.refresh();
    answers[0]!.resolve({ count: 2 });
    await ok;
    for (const [index, failure] of [[1, () => answers[1]!.reject(new Error("down"))], [2, () => answers[2]!.resolve({ count: -1 })]] as const) {
      const run = unread.refresh();
      failure();
      await run;
      expect(unread.stale(), `attempt ${index}`).toBe(true);
      expect(unread.count()).toBe(2);
    }
    const recovered = unread.refresh();
    answers[3]!.resolve({ count: 0 });
    await recovered;
    expect([unread.stale(), unread.count()]).toEqual([false, 0]);
  });

  it("is kept fresh by its holders: first loads, 60 s while visible, focus, sign-in change; last stops", async () => {
    vi.useFakeTimers();
    const { unread, load, answers, switchOwner } = harness();
    const answerAll = async () => {
      for (const answer of answers) answer.resolve({ count: 1 });
      await vi.advanceTimersByTimeAsync(0);
    };
    const releaseA = unread.acquire();
    const releaseB = unread.acquire();
    expect(load).toHaveBeenCalledTimes(1);
    await answerAll();

    await vi.advanceTimersByTimeAsync(NOTIFICATION_UNREAD_REFRESH_MS);
    expect(load).toHaveBeenCalledTimes(2);
    await answerAll();
    visibility = "hidden";
    await vi.advanceTimersByTimeAsync(NOTIFICATION_UNREAD_REFRESH_MS);
    expect(load).toHaveBeenCalledTimes(2);

    window.dispatchEvent(new Event("focus"));
    expect(load).toHaveBeenCalledTimes(3);
    await answerAll();
    switchOwner("5");
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalledTimes(4);
    await answerAll();

    releaseA();
    releaseA();
    window.dispatchEvent(new Event("focus"));
    expect(load).toHaveBeenCalledTimes(5);
    await answerAll();
    releaseB();
    visibility = "visible";
    window.dispatchEvent(new Event("focus"));
    switchOwner("6");
    await vi.advanceTimersByTimeAsync(NOTIFICATION_UNREAD_REFRESH_MS * 2);
    expect(load).toHaveBeenCalledTimes(5);
  });
});
