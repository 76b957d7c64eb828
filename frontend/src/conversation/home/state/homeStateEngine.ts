// The window's one home state engine: whose home this is, the activity ledger, the starter
// journeys and, once they are done, the attention items the headline shows.
import { createSignal, type Accessor } from "solid-js";
import type { Language } from "../../../foundation/i18n/language";
import { collectAttention, type CollectResult, type InsightsSource, type LedgerView } from "../attention/collect";
import { consumptionKeys, isConsumed, rankAttention } from "../attention/rank";
import type { Timers } from "../attention/sourceCalls";
import type { AttentionItem, HomeAttentionSources } from "../attention/types";
import { accountScopeOf, normalizeEnvironment, splitScope } from "./accountScope";
import { BUILT_IN_JOURNEYS, JOURNEY_IDS, type RawJourneyCatalog } from "./journeyCatalog";
import { loadJourneys, nextJourney, type Journey } from "./journeys";
import {
  clickedMarkerKey,
  consumedMarkerKey,
  emptyLedger,
  LEDGER_PREFIX,
  ledgerKey,
  mergeLedgers,
  parseLedger,
  serializeLedger,
  withMarkers,
  type GuideChoice,
  type HomeActivityLedger,
} from "./ledger";
import { homeStateText, type HomeStateText } from "./texts";

export type HomePhase = "loading" | "journey" | "attention" | "error";

export interface JourneyEntry extends Journey {
  clicked: boolean;
}

export interface HomeState {
  phase: HomePhase;
  owner: string | null;
  currentJourney: Journey | null;
  journeyList: JourneyEntry[];
  attention: AttentionItem[];
  currentAttention: AttentionItem | null;
  busy: boolean;
  error: string | null;
  sourceErrors: string[];
}

export interface Whoami {
  loggedIn: boolean;
  marketplaceUserId: string | null;
}

export interface HomeStorage {
  read(key: string): string | null;
  /** Answers whether the value was stored. */
  write(key: string, value: string): boolean;
  keys(prefix: string, limit: number): string[];
}

export interface HomeStateDeps {
  environmentKey(): string;
  language(): Language;
  timers: Timers;
  storage: HomeStorage;
  /** Who is signed in; null when the answer could not be read. */
  whoami(): Promise<Whoami | null>;
  onIdentityChange(listener: () => void): () => void;
  /** Storage events of other windows: the key changed (null when the storage was cleared). */
  onStorage(listener: (key: string | null) => void): () => void;
  sources: HomeAttentionSources;
  catalog?: RawJourneyCatalog;
}

export interface JourneyChoiceTarget {
  owner: string;
  identityRevision: number;
}

const SIBLING_KEYS = 1_000;
const SIBLING_LEDGERS = 64;

interface Snapshot {
  ledger: HomeActivityLedger;
  currentJourneyId: string | null;
  collected: AttentionItem[];
  listedIds: string[];
  currentId: string | null;
  rotation: number;
  unsaved: boolean;
}

export function createHomeStateEngine(deps: HomeStateDeps) {
  const [phase, setPhase] = createSignal<HomePhase>("loading");
  const [owner, setOwner] = createSignal<string | null>(null);
  const [ledgerSignal, setLedgerSignal] = createSignal<HomeActivityLedger>(emptyLedger());
  const [currentJourneyId, setCurrentJourneyId] = createSignal<string | null>(null);
  const [listed, setListed] = createSignal<AttentionItem[]>([]);
  const [currentId, setCurrentId] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [errorKey, setErrorKey] = createSignal<HomeStateText | null>(null);
  const [sourceErrors, setSourceErrors] = createSignal<string[]>([]);

  let ledger = emptyLedger();
  let environment: string | null = null;
  let accountGeneration = 0;
  let identityRevision = 0;
  let unsaved = false;
  let lookup: Promise<boolean> | null = null;
  let subscriptions: (() => void)[] | null = null;
  let collected: AttentionItem[] = [];
  let shownId: string | null = null;
  let lastShownId: string | null = null;
  let rotation = 0;
  let advancePending = false;
  /** Whether a home page is showing this state (between `enter` and `leave`). */
  let entered = false;
  let refreshRun: { controller: AbortController; promise: Promise<void> } | null = null;
  let insights: InsightsSource | null = null;
  const snapshots = new Map<string, Snapshot>();

  // The catalog is fixed for the engine's life: checked once per language.
  const catalogs = new Map<Language, Journey[] | null>();
  const catalogFor = (language: Language): Journey[] | null => {
    if (!catalogs.has(language)) {
      let journeys: Journey[] | null;
      try {
        journeys = loadJourneys(deps.catalog ?? BUILT_IN_JOURNEYS, language);
        if (new Set(journeys.map((j) => j.id)).size !== JOURNEY_IDS.length) journeys = null;
      } catch {
        journeys = null;
      }
      catalogs.set(language, journeys);
    }
    return catalogs.get(language)!;
  };

  const setLedger = (next: HomeActivityLedger) => {
    ledger = next;
    setLedgerSignal(next);
  };

  const journeysDone = (journeys = catalogFor(deps.language())) =>
    journeys !== null && (ledger.guideChoice === "understand" || journeys.every((j) => ledger.clickedIds.includes(j.id)));

  const key = () => {
    const scope = owner();
    return scope === null ? null : ledgerKey(scope);
  };

  // ---- saving ----

  function save(): boolean {
    const stored = key();
    if (!stored) return false;
    const ok = deps.storage.write(stored, serializeLedger(ledger));
    unsaved = !ok;
    if (!ok) setErrorKey("storageFailed");
    else if (errorKey() === "storageFailed") setErrorKey(null);
    return ok;
  }

  function writeMarker(markerKey: string) {
    if (!deps.storage.write(markerKey, "1")) {
      unsaved = true;
      setErrorKey("storageFailed");
    }
  }

  function storedLedger(stored: string): HomeActivityLedger {
    const markers = deps.storage.keys(`${stored}:`, SIBLING_KEYS);
    return withMarkers(parseLedger(deps.storage.read(stored)), stored, markers, deps.storage.read);
  }

  // ---- account ----

  function resetAll() {
    abortRefresh();
    setOwner(null);
    setLedger(emptyLedger());
    setCurrentJourneyId(null);
    collected = [];
    setListed([]);
    setCurrentId(null);
    shownId = null;
    lastShownId = null;
    rotation = 0;
    advancePending = false;
    unsaved = false;
    lookup = null;
    setBusy(false);
    setErrorKey(null);
    setSourceErrors([]);
    setPhase("loading");
  }

  function snapshotCurrent() {
    const scope = owner();
    if (!scope) return;
    snapshots.set(scope, {
      ledger,
      currentJourneyId: currentJourneyId(),
      collected,
      listedIds: listed().map((item) => item.id),
      currentId: currentId(),
      rotation,
      unsaved,
    });
  }

  function checkEnvironment() {
    const now = deps.environmentKey();
    if (environment !== null && now !== environment) {
      resetAll();
      snapshots.clear();
      accountGeneration += 1;
      identityRevision += 1;
    }
    environment = now;
  }

  function subscribeOnce() {
    if (subscriptions) return;
    subscriptions = [
      deps.onIdentityChange(() => void identityChanged()),
      deps.onStorage((changed) => storageChanged(changed)),
    ];
  }

  async function identityChanged() {
    identityRevision += 1;
    snapshotCurrent();
    resetAll();
    // Re-resolve at once; a page on screen enters again with the new account.
    if (entered) await enter();
    else await ensureAccount();
  }

  function loadLedgerFor(scope: string) {
    const stored = ledgerKey(scope);
    const text = deps.storage.read(stored);
    let next = storedLedger(stored);
    let mustSave = text !== null && next.journeyVersion !== 2;
    if (text === null) {
      const me = splitScope(scope);
      const siblings = deps.storage
        .keys(LEDGER_PREFIX, SIBLING_KEYS)
        .filter((candidate) => candidate !== stored && !candidate.slice(LEDGER_PREFIX.length).includes(":"))
        .filter((candidate) => {
          try {
            const other = splitScope(decodeURIComponent(candidate.slice(LEDGER_PREFIX.length)));
            return other !== null && me !== null && other.userId === me.userId && other.environment === me.environment;
          } catch {
            return false;
          }
        })
        .slice(0, SIBLING_LEDGERS);
      for (const sibling of siblings) {
        next = mergeLedgers(next, storedLedger(sibling));
        mustSave = true;
      }
    }
    setLedger(next);
    if (mustSave) save();
  }

  async function ensureAccount(): Promise<boolean> {
    checkEnvironment();
    subscribeOnce();
    if (owner() !== null) return true;
    if (lookup) return lookup;
    const generationAtStart = accountGeneration;
    const identityAtStart = identityRevision;
    const envAtStart = environment;
    const fail = (text: HomeStateText) => {
      setErrorKey(text);
      setPhase("error");
      return false;
    };
    const attempt = (async () => {
      let who: Whoami | null;
      try {
        who = await deps.whoami();
      } catch {
        who = null;
      }
      if (generationAtStart !== accountGeneration || identityAtStart !== identityRevision || envAtStart !== deps.environmentKey()) {
        return false;
      }
      if (who === null) return fail("accountUnreadable");
      if (!who.loggedIn || !who.marketplaceUserId) {
        snapshots.clear(); // signed out: nothing of the last account is kept
        return fail("accountUnconfirmed");
      }
      const scope = accountScopeOf(environment ?? "unavailable", who.marketplaceUserId);
      accountGeneration += 1;
      setErrorKey(null);
      setOwner(scope);
      const snapshot = snapshots.get(scope);
      if (snapshot) {
        snapshots.delete(scope);
        setLedger(snapshot.ledger);
        setCurrentJourneyId(snapshot.currentJourneyId);
        collected = snapshot.collected;
        rotation = snapshot.rotation;
        unsaved = snapshot.unsaved;
        setListed(snapshot.listedIds.map((id) => snapshot.collected.find((item) => item.id === id)).filter((i): i is AttentionItem => !!i));
        setCurrentId(snapshot.currentId);
        if (unsaved) save();
      } else loadLedgerFor(scope);
      return true;
    })();
    lookup = attempt;
    const ok = await attempt;
    if (lookup === attempt) lookup = null;
    return ok;
  }

  // ---- journeys ----

  function mergeStored() {
    const stored = key();
    if (!stored) return;
    setLedger(mergeLedgers(ledger, storedLedger(stored), true));
  }

  function showJourneyPhase(journeys: Journey[]) {
    const clicked = new Set(ledger.clickedIds);
    const current = currentJourneyId();
    if (!current || clicked.has(current)) {
      const next = nextJourney(journeys, clicked, ledger.cursor);
      setCurrentJourneyId(next?.journey.id ?? null);
    }
    setPhase("journey");
  }

  // ---- attention ----

  const ledgerView = (): LedgerView => ledger;

  function abortRefresh() {
    refreshRun?.controller.abort(new Error("home_attention_aborted"));
    refreshRun = null;
    setBusy(false);
  }

  /** Ranks the collected items again, keeping the order already listed. */
  function relist() {
    const previousOrder = listed().map((item) => item.id);
    const next = rankAttention({ items: collected, ledger: ledgerView(), previousOrder, shownId });
    setListed(next);
    return next;
  }

  function rotate(items: AttentionItem[]) {
    const current = currentId();
    const stillListed = current !== null && items.some((item) => item.id === current);
    if (advancePending || current === null) {
      advancePending = false;
      if (items.length === 0) return setCurrentId(null);
      let index: number;
      if (current !== null && stillListed && items.length > 1) {
        index = (items.findIndex((item) => item.id === current) + 1) % items.length;
      } else {
        index = rotation % items.length;
      }
      rotation = index + 1;
      setCurrentId(items[index]!.id);
    } else if (!stillListed) {
      setCurrentId(items[0]?.id ?? null);
    }
  }

  function applyCollected(result: CollectResult, final: boolean) {
    collected = result.items;
    if (final && Object.keys(result.downloadBaselines).length > 0) {
      setLedger({ ...ledger, downloads: { ...ledger.downloads, ...result.downloadBaselines } });
      save();
    }
    setSourceErrors(result.sourceErrors);
    rotate(relist());
  }

  function refresh(): Promise<void> {
    if (owner() === null || phase() !== "attention") return Promise.resolve();
    abortRefresh();
    const controller = new AbortController();
    const scope = owner()!;
    const generation = accountGeneration;
    const identity = identityRevision;
    const env = environment;
    const current = () =>
      !controller.signal.aborted && generation === accountGeneration && identity === identityRevision && env === deps.environmentKey() && owner() === scope;
    setBusy(true);
    const promise = collectAttention({
      sources: deps.sources,
      insights,
      owner: scope,
      language: deps.language(),
      timers: deps.timers,
      ledger: ledgerView(),
      previousSuggestions: collected.filter((item) => item.kind === "suggestion"),
      signal: controller.signal,
      onPartial: (partial) => {
        if (current()) applyCollected(partial, false);
      },
    })
      .then((result) => {
        if (!current()) return;
        applyCollected(result, true);
      })
      .catch(() => {
        if (current()) setSourceErrors(["attention"]);
      })
      .finally(() => {
        if (refreshRun?.controller === controller) {
          refreshRun = null;
          setBusy(false);
        }
      });
    refreshRun = { controller, promise };
    return promise;
  }

  function storageChanged(changed: string | null) {
    const stored = key();
    if (!stored || (changed !== null && changed !== stored && !changed.startsWith(`${stored}:`))) return;
    const journeys = catalogFor(deps.language());
    if (!journeys) return;
    const wasDone = phase() === "attention";
    mergeStored();
    const done = journeysDone(journeys);
    if (done) {
      if (!wasDone) {
        setPhase("attention");
        void refresh();
      } else relist();
    } else {
      if (wasDone) abortRefresh();
      showJourneyPhase(journeys);
    }
  }

  // ---- operations ----

  async function enter(): Promise<void> {
    entered = true;
    if (!(await ensureAccount())) return;
    const journeys = catalogFor(deps.language());
    if (!journeys) {
      setErrorKey("catalogUnavailable");
      setPhase("error");
      return;
    }
    mergeStored();
    if (journeysDone(journeys)) {
      if (lastShownId !== null) lastShownId = null;
      else advancePending = true;
      shownId = null;
      setPhase("attention");
      await refresh();
      return;
    }
    const next = nextJourney(journeys, new Set(ledger.clickedIds), ledger.cursor);
    setCurrentJourneyId(next?.journey.id ?? null);
    if (next) setLedger({ ...ledger, cursor: next.cursor });
    setPhase("journey");
    save();
  }

  function activate(journeyId: string, fill: (prompt: string) => boolean): boolean {
    const scope = owner();
    const journeys = catalogFor(deps.language());
    const journey = journeys?.find((j) => j.id === journeyId);
    if (!scope || !journeys || !journey || ledger.guideChoice === "understand" || ledger.clickedIds.includes(journeyId)) return false;
    const generation = accountGeneration;
    if (!fill(journey.prompt.trim())) return false;
    if (owner() !== scope || generation !== accountGeneration) return false;
    setLedger({ ...ledger, clickedIds: JOURNEY_IDS.filter((id) => id === journeyId || ledger.clickedIds.includes(id)) });
    writeMarker(clickedMarkerKey(ledgerKey(scope), journeyId));
    const done = journeysDone(journeys);
    if (done) {
      setCurrentJourneyId(null);
      setPhase("attention");
    } else {
      const next = nextJourney(journeys, new Set(ledger.clickedIds), ledger.cursor);
      setCurrentJourneyId(next?.journey.id ?? null);
      setPhase("journey");
    }
    save();
    if (done) void refresh();
    return true;
  }

  function consume(id: string, revision: string, forOwner: string, forIdentity: number): boolean {
    if (owner() === null || forOwner !== owner() || forIdentity !== identityRevision || phase() !== "attention") return false;
    const item = listed().find((entry) => entry.id === id && entry.revision === revision);
    if (!item) return false;
    if (shownId === id) return true;
    if (isConsumed(item, ledger.consumed)) {
      rotate(relist());
      return false;
    }
    shownId = id;
    lastShownId = id;
    setCurrentId(id);
    const now = deps.timers.now();
    const keys = consumptionKeys(item);
    setLedger({ ...ledger, consumed: { ...ledger.consumed, ...Object.fromEntries(keys.map((k) => [k, now])) } });
    const stored = ledgerKey(owner()!);
    for (const consumptionKey of keys) writeMarker(consumedMarkerKey(stored, consumptionKey));
    relist();
    save();
    return true;
  }

  function open(id: string) {
    const item = listed().find((entry) => entry.id === id);
    if (!item || owner() === null) return;
    setLedger({ ...ledger, opened: { ...ledger.opened, [id]: item.revision } });
    setListed(listed().map((entry) => (entry.id === id ? { ...entry, opened: true } : entry)));
    save();
  }

  function leave() {
    entered = false;
    shownId = null;
    advancePending = false;
    abortRefresh();
  }

  function viewed(sessionId: string, time?: number) {
    if (owner() === null || !sessionId) return;
    const at = time ?? deps.timers.now();
    if (!Number.isFinite(at) || at < 0) return;
    if ((ledger.readSessions[sessionId] ?? -1) >= at) return;
    const readSessions = { ...ledger.readSessions };
    delete readSessions[sessionId]; // the newest read goes last, so the 500 kept are the newest
    readSessions[sessionId] = at;
    setLedger({ ...ledger, readSessions });
    save();
  }

  async function captureJourneyChoiceTarget(): Promise<JourneyChoiceTarget | null> {
    if (!(await ensureAccount())) return null;
    const scope = owner();
    return scope === null ? null : { owner: scope, identityRevision };
  }

  function setJourneyChoice(choice: GuideChoice, target: JourneyChoiceTarget | null): boolean {
    if (!target || owner() === null || target.owner !== owner() || target.identityRevision !== identityRevision) return false;
    const previous = ledger;
    setLedger({ ...ledger, guideChoice: choice });
    if (!save()) {
      setLedger(previous);
      return false;
    }
    identityRevision += 1;
    abortRefresh();
    const journeys = catalogFor(deps.language());
    if (!journeys) return true;
    if (journeysDone(journeys)) {
      setCurrentJourneyId(null);
      setPhase("attention");
      void refresh();
    } else showJourneyPhase(journeys);
    return true;
  }

  function setInsightsGenerator(generator: InsightsSource | null) {
    insights = generator;
  }

  function dispose() {
    abortRefresh();
    for (const stop of subscriptions ?? []) stop();
    subscriptions = null;
  }

  const state: Accessor<HomeState> = () => {
    const language = deps.language();
    const journeys = catalogFor(language) ?? [];
    const clicked = new Set(ledgerSignal().clickedIds);
    const items = listed();
    const currentItemId = currentId();
    const error = errorKey();
    return {
      phase: phase(),
      owner: owner(),
      currentJourney: journeys.find((j) => j.id === currentJourneyId()) ?? null,
      journeyList: journeys.map((j) => ({ ...j, clicked: clicked.has(j.id) })),
      attention: items,
      currentAttention: items.find((item) => item.id === currentItemId) ?? null,
      busy: busy(),
      error: error === null ? null : homeStateText(error, language),
      sourceErrors: sourceErrors(),
    };
  };

  return {
    state,
    enter,
    refresh,
    activate,
    open,
    consume,
    leave,
    viewed,
    ensureAccount,
    captureJourneyChoiceTarget,
    setJourneyChoice,
    setInsightsGenerator,
    accountScope: owner,
    accountGeneration: () => accountGeneration,
    identityRevision: () => identityRevision,
    dispose,
    /** The normalised environment of the current account (for tests and diagnostics). */
    environment: () => (environment === null ? null : normalizeEnvironment(environment)),
  };
}

export type HomeStateEngine = ReturnType<typeof createHomeStateEngine>;
