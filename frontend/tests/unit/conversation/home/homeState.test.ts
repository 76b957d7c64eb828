import { describe, expect, it } from "vitest";
import type { HomeAttentionSources } from "../../../../src/conversation/home/attention/types";
import { homeHeadline } from "../../../../src/conversation/home/state/headline";
import { createHomeStateEngine, type Whoami } from "../../../../src/conversation/home/state/homeStateEngine";
import { BUILT_IN_JOURNEYS, JOURNEY_IDS, type RawJourneyCatalog } from "../../../../src/conversation/home/state/journeyCatalog";
import { ledgerKey } from "../../../../src/conversation/home/state/ledger";
import { createManualClock, until } from "../../../support/manualClock";
import { fakeSources } from "./fakeSources";

const ENV = "http://127.0.0.1:23478|http://127.0.0.1:5231|http://127.0.0.1:18080";
const BASES = { engine: "http://127.0.0.1:5231", daemon: "http://127.0.0.1:23478" };

function memoryStorage() {
  const values = new Map<string, string>();
  let refuse = false;
  return {
    values,
    refuse: (on: boolean) => void (refuse = on),
    read: (key: string) => values.get(key) ?? null,
    write: (key: string, value: string) => {
      if (refuse) return false;
      values.set(key, value);
      return true;
    },
    keys: (prefix: string, limit: number) => [...values.keys()].filter((key) => key.startsWith(prefix)).slice(0, limit),
  };
}

function emitter<T extends unknown[]>() {
  const listeners = new Set<(...args: T) => void>();
  return {
    subscribe: (listener: (...args: T) => void) => (listeners.add(listener), () => void listeners.delete(listener)),
    emit: (...args: T) => listeners.forEach((listener) => listener(...args)),
  };
}

function setup(options: { storage?: ReturnType<typeof memoryStorage>; user?: string; sources?: Partial<HomeAttentionSources>; catalog?: RawJourneyCatalog } = {}) {
  const storage = options.storage ?? memoryStorage();
  let who: Whoami | null = { loggedIn: true, marketplaceUserId: options.user ?? "u1" };
  const identity = emitter<[]>();
  const storageEvents = emitter<[string | null]>();
  const sources = fakeSources(options.sources);
  const engine = createHomeStateEngine({
    environmentKey: () => ENV,
    language: () => "zh",
    timers: createManualClock(),
    storage,
    whoami: async () => who,
    onIdentityChange: identity.subscribe,
    onStorage: storageEvents.subscribe,
    sources,
    ...(options.catalog ? { catalog: options.catalog } : {}),
  });
  return { engine, storage, identity, storageEvents, signIn: (next: Whoami | null) => (who = next) };
}

const fill = () => true;

describe("home state: journeys", () => {
  it("walks the journeys one visit at a time and switches to attention after all eight, in any order", async () => {
    const { engine } = setup();
    await engine.enter();
    expect(engine.state()).toMatchObject({ phase: "journey", owner: "http://127.0.0.1:18080|u1", currentJourney: { id: "ask-zuvi" } });
    await engine.enter();
    expect(engine.state().currentJourney?.id).toBe("build-tasks");
    for (const id of [...JOURNEY_IDS].reverse()) expect(engine.activate(id, fill)).toBe(true);
    expect(engine.state().phase).toBe("attention");
    expect(engine.activate("ask-zuvi", fill)).toBe(false);
    await engine.enter();
    expect(engine.state().phase).toBe("attention");
  });

  it("does not count a journey whose prompt could not be put into the composer", async () => {
    const { engine } = setup();
    await engine.enter();
    expect(engine.activate("ask-zuvi", () => false)).toBe(false);
    expect(engine.state().journeyList.find((j) => j.id === "ask-zuvi")?.clicked).toBe(false);
  });

  it("skips the journeys at once on understand; another account starts from its own ledger", async () => {
    const { engine, signIn, identity } = setup();
    await engine.enter();
    const target = await engine.captureJourneyChoiceTarget();
    expect(engine.setJourneyChoice("understand", target)).toBe(true);
    expect(engine.state().phase).toBe("attention");
    expect(engine.setJourneyChoice("master", target)).toBe(false); // the identity revision moved on
    signIn({ loggedIn: true, marketplaceUserId: "u2" });
    identity.emit();
    await until(() => engine.state().owner === "http://127.0.0.1:18080|u2" && engine.state().phase === "journey");
    expect(engine.state().currentJourney?.id).toBe("ask-zuvi");
  });

  it("keeps progress in memory and says so when storage refuses writes", async () => {
    const { engine, storage } = setup();
    storage.refuse(true);
    await engine.enter();
    expect(engine.activate("ask-zuvi", fill)).toBe(true);
    expect(engine.state().error).toBe("进度暂时只保存在本次使用中，请检查本机存储。");
    expect(engine.state().journeyList.find((j) => j.id === "ask-zuvi")?.clicked).toBe(true);
    storage.refuse(false);
    engine.activate("build-tasks", fill);
    expect(engine.state().error).toBeNull();
  });

  it("restores the old choice when a journey choice cannot be saved", async () => {
    const { engine, storage } = setup();
    await engine.enter();
    const target = await engine.captureJourneyChoiceTarget();
    storage.refuse(true);
    expect(engine.setJourneyChoice("understand", target)).toBe(false);
    expect(engine.state().phase).toBe("journey");
  });

  it.each([
    [null, "暂时无法读取账号信息，请重试。"],
    [{ loggedIn: false, marketplaceUserId: null }, "暂时无法确认登录账号，请重试。"],
  ])("an unknown account (%j) puts the headline into its error", async (who, text) => {
    const { engine, signIn } = setup();
    signIn(who);
    await engine.enter();
    expect(engine.state()).toMatchObject({ phase: "error", error: text });
    expect(homeHeadline(engine.state(), "zh", BASES)).toMatchObject({ title: text, clickable: false });
  });

  it("puts a broken catalog into the error phase", async () => {
    const catalog = { ...BUILT_IN_JOURNEYS, journeys: BUILT_IN_JOURNEYS.journeys.slice(1) };
    const { engine } = setup({ catalog });
    await engine.enter();
    expect(engine.state()).toMatchObject({ phase: "error", error: "入门任务配置暂时不可用，请重试。" });
  });

  it("merges the ledgers the same user left under other engine or daemon ports", async () => {
    const storage = memoryStorage();
    const oldScope = "http://127.0.0.1:23479|http://127.0.0.1:5232|http://localhost:18080|u1";
    storage.values.set(ledgerKey(oldScope), JSON.stringify({ v: 1, journeyVersion: 2, clickedIds: ["oral-cut"], guideChoice: "master" }));
    storage.values.set(ledgerKey("http://other.example|u1"), JSON.stringify({ v: 1, journeyVersion: 2, clickedIds: ["ai-news"] }));
    const { engine } = setup({ storage });
    await engine.enter();
    expect(engine.state().journeyList.filter((j) => j.clicked).map((j) => j.id)).toEqual(["oral-cut"]);
    expect(storage.values.has(ledgerKey("http://127.0.0.1:18080|u1"))).toBe(true);
  });

  it("follows another window's clicks through storage events", async () => {
    const storage = memoryStorage();
    const first = setup({ storage });
    const second = setup({ storage });
    await first.engine.enter();
    await second.engine.enter();
    for (const id of JOURNEY_IDS.slice(0, 4)) first.engine.activate(id, fill);
    for (const id of JOURNEY_IDS.slice(4)) second.engine.activate(id, fill);
    first.storageEvents.emit(ledgerKey("http://127.0.0.1:18080|u1"));
    second.storageEvents.emit(ledgerKey("http://127.0.0.1:18080|u1"));
    expect(first.engine.state().phase).toBe("attention");
    expect(second.engine.state().phase).toBe("attention");
  });
});

describe("home state: attention", () => {
  const updates = (ids: string[]) => async () => ({
    items: ids.map((id) => ({ id, name: id, localVersion: "1.0", latestVersion: "2.0" })),
    known: true,
  });

  async function doneEngine(storage = memoryStorage()) {
    const harness = setup({ storage, sources: { listUpdates: updates(["alpha", "beta"]) } });
    await harness.engine.enter();
    harness.engine.setJourneyChoice("understand", await harness.engine.captureJourneyChoiceTarget());
    await harness.engine.refresh();
    return harness;
  }

  it("shows each item once: a consumed revision never returns and the next visit shows the next", async () => {
    const storage = memoryStorage();
    const { engine } = await doneEngine(storage);
    const headline = homeHeadline(engine.state(), "zh", BASES);
    expect(headline).toMatchObject({ title: "alpha有新版", clickable: true, attentionId: "update:alpha" });
    expect(headline.prompt).toContain("来源应用：alpha");
    const owner = engine.state().owner!;
    expect(engine.consume("update:alpha", headline.attentionRevision!, owner, engine.identityRevision())).toBe(true);
    expect(engine.consume("update:alpha", headline.attentionRevision!, owner, engine.identityRevision())).toBe(true);
    engine.leave();
    await engine.enter();
    expect(homeHeadline(engine.state(), "zh", BASES).attentionId).toBe("update:beta");
    // another window sharing the ledger never shows it either
    const other = await doneEngine(storage);
    expect(other.engine.state().attention.map((item) => item.id)).toEqual(["update:beta"]);
  });

  it("refuses consumption for another owner or identity revision", async () => {
    const { engine } = await doneEngine();
    const item = engine.state().attention[0]!;
    expect(engine.consume(item.id, item.revision, "someone|else", engine.identityRevision())).toBe(false);
    expect(engine.consume(item.id, item.revision, engine.state().owner!, engine.identityRevision() + 1)).toBe(false);
  });

  it("says why nothing is shown when recent chats could not be read", async () => {
    const harness = setup({ sources: { listSessions: async () => Promise.reject(new Error("down")) } });
    await harness.engine.enter();
    harness.engine.setJourneyChoice("understand", await harness.engine.captureJourneyChoiceTarget());
    await harness.engine.refresh();
    expect(harness.engine.state().sourceErrors).toEqual(["sessions"]);
    expect(homeHeadline(harness.engine.state(), "zh", BASES)).toMatchObject({
      title: "暂未发现具体提醒",
      subtitle: "本次没能读全最近聊天，暂不生成推测性提醒。",
      clickable: false,
    });
  });

  it("an engine base with a query leaves a session item out of the headline", async () => {
    const harness = setup({
      sources: {
        listSessions: async () => ({ sessions: [{ id: "s1", title: "t", workspace: "/w", createdAt: 1, updatedAt: 2, messageCount: 2, status: "idle" }] }),
        listPendingRequests: async () => [{ requestId: "q1", sessionId: "s1", title: "登录授权失败" }],
      },
    });
    await harness.engine.enter();
    harness.engine.setJourneyChoice("understand", await harness.engine.captureJourneyChoiceTarget());
    await harness.engine.refresh();
    expect(homeHeadline(harness.engine.state(), "zh", BASES)).toMatchObject({ title: "登录授权失败", clickable: true });
    expect(homeHeadline(harness.engine.state(), "zh", { ...BASES, engine: "http://127.0.0.1:5231/?x=1" }).clickable).toBe(false);
  });
});
