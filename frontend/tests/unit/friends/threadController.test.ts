// The open thread of the friends controller against the fake daemon: where a saved position
// reopens, what a refresh does to a reader further up, sending, and read marks.
import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { friendSendQueue, localFriendSends } from "../../../src/friends/pending";
import { friendUnreadCount } from "../../../src/friends/unread/unreadCounter";
import { createFriendsController, type FriendsController } from "../../../src/friends/workspace/friendsController";
import { friendUiScope } from "../../../src/friends/workspace/preferences";
import { friendReadingStore } from "../../../src/friends/workspace/readingStore";
import { resetFriendsUi } from "../../../src/friends/workspace/uiState";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const FRIEND = "20001";
const THREAD = `person:${FRIEND}`;
const BOTTOM = { atBottom: true, key: "", seq: 0, offset: 0 };

function mount(): FriendsController {
  let controller!: FriendsController;
  roots.push(createRoot((done) => ((controller = createFriendsController()), done)));
  return controller;
}

function thread(count: number, read = true) {
  return Array.from({ length: count }, (_, n) => ({
    seq: n + 1, conversation: THREAD, peer: FRIEND, direction: "in", kind: "person.text", requestId: `r-${n + 1}`, text: `消息 ${n + 1}`,
    createdAt: new Date(Date.now() - (count - n) * 1000).toISOString(), read, state: "delivered",
  }));
}

async function seed(count: number, read = true): Promise<void> {
  await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明" }], conversations: { [THREAD]: { messages: thread(count, read) } } });
}

/** The `operation` commands the fake daemon saw, with their parameters. */
async function commands(operation: string): Promise<Array<Record<string, unknown>>> {
  return (await bed.fakes.requests("daemon"))
    .map((r) => r.body as { operation?: string; params?: Record<string, unknown> })
    .filter((body) => body?.operation === operation)
    .map((body) => body.params ?? {});
}

/** A mounted controller with the thread open and its first page in. */
async function openThread(): Promise<FriendsController> {
  const controller = mount();
  await controller.refresh();
  controller.select(THREAD);
  await controller.loadHistory();
  return controller;
}

beforeEach(() => {
  const store = new Map<string, string>();
  vi.stubGlobal("localStorage", { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, String(v)), removeItem: (k: string) => void store.delete(k) });
  friendReadingStore.forgetCache();
  friendSendQueue.reset();
  resetFriendsUi();
});
afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
  vi.unstubAllGlobals();
});

describe("reopening at a saved position", () => {
  it.each([
    ["its anchor was deleted", 40, async () => void (await bed.fakes.control("daemon", "friends/delete", { conversation: THREAD, seq: 40 }))],
    ["the daemon refuses the around request", 500, async () => undefined],
  ])("falls back to the latest page when %s", async (_name, seq, change) => {
    await seed(100);
    friendReadingStore.save(friendUiScope(), THREAD, { atBottom: false, key: `request:r-${seq}`, seq, offset: -20 });
    await change();
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    const controller = mount(); // reopens the remembered conversation
    expect(controller.state.selected).toBe(THREAD);
    await controller.refresh();
    await controller.loadHistory();
    const pages = await commands("messages.list");
    expect(pages.slice(0, 2)).toEqual([{ conversation: THREAD, limit: 30, around: seq }, { conversation: THREAD, limit: 30 }]);
    expect(controller.messages().at(-1)!.seq).toBe(100);
    expect(controller.reading.position()).toEqual(BOTTOM);
    expect(friendReadingStore.position(friendUiScope(), THREAD)).toMatchObject({ atBottom: true });
  });

  it("opens around the saved anchor while it still exists", async () => {
    await seed(100);
    friendReadingStore.save(friendUiScope(), THREAD, { atBottom: false, key: "request:r-40", seq: 40, offset: -20 });
    const controller = mount();
    await controller.refresh();
    expect(controller.messages().map((m) => m.seq)).toEqual(Array.from({ length: 30 }, (_, n) => 25 + n));
    expect(controller.reading.position()).toMatchObject({ key: "request:r-40", offset: -20 });
    expect(controller.awayFromLatest()).toBe(true);
  });
  it("reopens a conversation still selected in the page at the position read in the last mount", async () => {
    await seed(100);
    const first = await openThread();
    first.reading.report({ position: { atBottom: false, key: "request:r-80", seq: 80, offset: -5 }, nearEnd: false, nearStart: false });
    roots.pop()!(); // unmount: the position is saved, the selection stays page-wide
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    const second = mount();
    expect(second.state.selected).toBe(THREAD);
    await second.refresh();
    expect((await commands("messages.list"))[0]).toEqual({ conversation: THREAD, limit: 30, around: 80 });
    expect(second.reading.position()).toMatchObject({ key: "request:r-80", offset: -5 });
  });
});

describe("a reader further up", () => {
  it("keeps what they read when 80 messages arrive, then pages the newer ones in", async () => {
    await seed(60);
    const controller = await openThread();
    const held = controller.messages();
    expect(held.map((m) => m.seq)).toEqual(Array.from({ length: 30 }, (_, n) => 31 + n));
    controller.reading.report({ position: { atBottom: false, key: "request:r-40", seq: 40, offset: -8 }, nearEnd: false, nearStart: false });

    await bed.fakes.control("daemon", "friends/append", { conversation: THREAD, peer: FRIEND, count: 80 });
    await controller.refreshLocal();
    expect(controller.messages().length).toBe(30);
    expect(controller.messages().every((m, n) => m === held[n])).toBe(true);
    expect(controller.awayFromLatest()).toBe(true);
    expect(controller.history().after).toBe(60);

    await controller.loadHistory("newer");
    await controller.loadHistory("newer");
    const seqs = controller.messages().map((m) => m.seq);
    expect(seqs).toEqual(Array.from({ length: 90 }, (_, n) => 31 + n));
    expect(controller.messages().slice(0, 30).every((m, n) => m === held[n])).toBe(true);
    // A refresh is skipped while newer pages are pending; "latest" jumps to the end.
    await controller.loadHistory("latest");
    expect(controller.messages().at(-1)!.seq).toBe(140);
    expect(controller.awayFromLatest()).toBe(false);
    expect(controller.reading.position()).toEqual(BOTTOM);
  });
});

describe("sending", () => {
  // Stored pending sends are the pending store's own tests; here the rows only go out.
  beforeEach(async () => void (await bed.fakes.control("daemon", "friends/live", { durablePending: false })));

  it("stages one send for two quick presses and clears the unedited draft", async () => {
    await seed(3);
    const controller = await openThread();
    controller.writeDraft("你好");
    await Promise.all([controller.send(), controller.send()]);
    expect(localFriendSends().map((row) => row.text)).toEqual(["你好"]);
    expect(controller.draft()).toBe("");
    await vi.waitFor(async () => expect(await commands("send")).toHaveLength(1));
    const [sent] = await commands("send");
    expect(sent).toEqual({ to: FRIEND, text: "你好", idempotencyKey: localFriendSends()[0]?.id ?? sent!.idempotencyKey });
    await vi.waitFor(() => expect(controller.messages().at(-1)?.text).toBe("你好"));
    expect(localFriendSends()).toEqual([]);
  });

  it("keeps a draft edited while its send saves", async () => {
    await seed(3);
    const controller = await openThread();
    controller.writeDraft("第一条");
    const saved = controller.send();
    controller.writeDraft("第一条，再补一句");
    await saved;
    expect(controller.draft()).toBe("第一条，再补一句");
  });

  it("refuses 15,001 UTF-8 bytes and sends 15,000", async () => {
    await seed(3);
    const controller = await openThread();
    controller.writeDraft(`${"字".repeat(5_000)}a`);
    await controller.send();
    expect(controller.error()).toBe("messageTooLong");
    expect(localFriendSends()).toEqual([]);
    controller.writeDraft("字".repeat(5_000));
    await controller.send();
    expect(controller.error()).toBeNull();
    expect(localFriendSends()).toHaveLength(1);
  });
});

describe("read marks", () => {
  it("sends none while the page is hidden or unfocused, one through the page once it is visible and focused", async () => {
    await seed(40, false);
    const page = { visibilityState: "hidden", focused: false };
    vi.stubGlobal("document", {
      get visibilityState() {
        return page.visibilityState;
      },
      hasFocus: () => page.focused,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    });
    const controller = await openThread();
    expect(friendUnreadCount()).toBe(40);
    page.visibilityState = "visible"; // visible but not focused
    controller.reading.report({ position: BOTTOM, nearEnd: false, nearStart: false });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(await commands("messages.read")).toEqual([]);

    page.focused = true;
    controller.reading.report({ position: BOTTOM, nearEnd: false, nearStart: false });
    controller.reading.report({ position: BOTTOM, nearEnd: false, nearStart: false });
    await vi.waitFor(() => expect(friendUnreadCount()).toBe(0));
    expect(await commands("messages.read")).toEqual([{ conversation: THREAD, throughSeq: 40 }]);
    expect(controller.conversations().find((c) => c.conversation === THREAD)?.unread).toBe(0);
  });

  it("tries a failed mark again on the next trigger", async () => {
    await seed(10, false);
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/frends/command", match: { operation: "messages.read" }, times: 1, status: 503, body: { ok: false, error: { code: "friend_offline" } } });
    const controller = await openThread(); // at the bottom: the first mark fails
    await vi.waitFor(async () => expect((await commands("messages.read")).length).toBeGreaterThan(0));
    // The next trigger: this report, or a history load of the thread's own (which marks too) that
    // can come first on a loaded machine.
    controller.reading.report({ position: BOTTOM, nearEnd: false, nearStart: false });
    await vi.waitFor(() => expect(friendUnreadCount()).toBe(0));
    const marks = await commands("messages.read");
    expect(marks.length).toBeGreaterThanOrEqual(2);
    expect(marks).toEqual(marks.map(() => ({ conversation: THREAD, throughSeq: 10 })));
  });

  it("sends one mark-all-read for two quick presses, with the list's cursors", async () => {
    await seed(5, false);
    const controller = mount();
    await controller.refresh();
    await Promise.all([controller.allRead(), controller.allRead()]);
    const marks = await commands("messages.read-all");
    expect(marks).toEqual([{ throughSeq: 5, through: controller.notificationThrough() }]);
    expect(friendUnreadCount()).toBe(0);
  });
});
