// The favourites store of one window. All its work runs one task at a time in the order it was
// asked for; an epoch counter drops the work of an earlier connection (another account or a
// sign-out). Operations apply locally at once, are kept in the device record and go to the
// daemon in batches; other windows on the same scope share the record through local storage.
import { createSignal } from "solid-js";
import { applyFavoriteCommand, own, replayCommands, validFavoritesState, type FavoriteOperation, type FavoritesState } from "./operations";
import { freshRecord, mergeRecords, readRecord, RECORD_KEY_PREFIX, writeRecord, type DeviceRecord, type RecordStorage } from "./record";

export const NEED_SIGN_IN = "请先登录后收藏应用";
export const ACCOUNT_CHANGED = "登录账号已变化，请重新打开收藏";
export const CLOUD_UNAVAILABLE = "云收藏暂不可用，更改已保留在本机";
const SYNC_RETRY_LATER = "收藏同步失败，请稍后重试";
const SYNC_FAILED = "收藏同步失败，请重试";
export const UPLOAD_BATCH = 100;

export interface FavoritesTransport {
  storage(): RecordStorage | null;
  /** GET /ext/market/favorites without a body, POST with one. */
  request(body?: { expectedUserId: string; commands: unknown[] }): Promise<Response>;
  /** Calls back with the key of every change another window makes to local storage. */
  onStorageChange?(listener: (key: string | null) => void): () => void;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The daemon's answer: {ok, userId, state}; any other answer fails with the text users read. */
async function exchange(transport: FavoritesTransport, body?: { expectedUserId: string; commands: unknown[] }): Promise<{ userId: unknown; state: unknown }> {
  let response: Response;
  try {
    response = await transport.request(body);
  } catch {
    throw new Error(SYNC_RETRY_LATER);
  }
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = undefined;
  }
  if (!isObject(answer)) throw new Error(response.status === 404 ? CLOUD_UNAVAILABLE : SYNC_RETRY_LATER);
  if (!response.ok || answer.ok !== true) throw new Error(typeof answer.error === "string" && answer.error ? answer.error : SYNC_FAILED);
  return { userId: answer.userId, state: answer.state };
}

export function createFavoritesStore(transport: FavoritesTransport) {
  let record: DeviceRecord = freshRecord();
  let scope = "";
  let userId = "";
  let epoch = 0;
  let error = "";
  const [version, setVersion] = createSignal(0);
  const notify = () => setVersion((value) => value + 1);
  const key = () => RECORD_KEY_PREFIX + scope;

  let tail: Promise<unknown> = Promise.resolve();
  function enqueue<T>(work: () => Promise<T> | T): Promise<T> {
    const run = tail.then(work);
    tail = run.catch(() => undefined);
    return run;
  }

  const storage = () => transport.storage();
  const stored = () => {
    const place = storage();
    return place ? readRecord(place, key()) : null;
  };
  function write(next: DeviceRecord): void {
    const place = storage();
    if (!place) throw new Error("无法保存收藏，请检查本机存储空间");
    writeRecord(place, key(), next);
  }

  function connect(nextScope: string, nextUser: string): Promise<void> {
    return enqueue(() => {
      if (nextScope === scope && nextUser === userId) return;
      epoch += 1;
      const mine = epoch;
      scope = nextScope;
      userId = nextUser;
      record = freshRecord();
      error = "";
      notify();
      const found = scope ? stored() : null;
      if (found && mine === epoch) record = found;
      notify();
    });
  }

  /** Uploads every pending operation, 100 at a time; with none, reads the daemon's state. */
  async function upload(atEpoch: number): Promise<void> {
    if (atEpoch !== epoch || !userId) return;
    const user = userId;
    try {
      for (;;) {
        const batch = record.pending.slice(0, UPLOAD_BATCH);
        const answer = await exchange(transport, batch.length ? { expectedUserId: user, commands: batch } : undefined);
        if (atEpoch !== epoch) return;
        if (answer.userId !== user) throw new Error(ACCOUNT_CHANGED);
        const server = validFavoritesState(answer.state);
        if (!server) throw new Error(SYNC_FAILED);
        const merged = mergeRecords(record, stored());
        const acked = new Set(batch.map((command) => `${command.clientId}\n${command.sequence}`));
        const applied = own(server.clients, merged.clientId) ?? 0;
        const pending = merged.pending.filter((command) => !acked.has(`${command.clientId}\n${command.sequence}`) && command.sequence > applied);
        const next: DeviceRecord = {
          ...merged,
          sequence: Math.max(merged.sequence, applied),
          state: replayCommands(server, pending),
          pending,
        };
        write(next);
        record = next;
        error = "";
        notify();
        if (batch.length === 0 || pending.length === 0 || pending.length >= merged.pending.length) return;
      }
    } catch (failure) {
      if (atEpoch === epoch) {
        error = message(failure);
        notify();
      }
      throw failure;
    }
  }

  /** Applies one operation under the next sequence, stores it and uploads. */
  function mutate(operation: FavoriteOperation): Promise<void> {
    const atEpoch = epoch;
    return enqueue(async () => {
      if (atEpoch !== epoch || !scope || !userId) throw new Error(NEED_SIGN_IN);
      // Another window on this scope may have taken sequences since: continue from its record.
      const base = mergeRecords(record, stored());
      const sequence = Math.max(base.sequence, own(base.state.clients, base.clientId) ?? 0) + 1;
      const command = { clientId: base.clientId, sequence, operation };
      const next: DeviceRecord = {
        ...base,
        sequence,
        state: applyFavoriteCommand(base.state, command),
        pending: [...base.pending, command],
        imported: base.imported || operation.kind === "import",
      };
      write(next);
      if (atEpoch !== epoch) return;
      record = next;
      notify();
      await upload(atEpoch);
    });
  }

  // Another window wrote our record: fold in what only we have, and show theirs.
  const stopListening = transport.onStorageChange?.((changed) => {
    if (!scope || (changed !== null && changed !== key())) return;
    void enqueue(() => {
      const theirs = stored();
      if (!scope || !theirs) return;
      const merged = mergeRecords(record, theirs);
      if (JSON.stringify(merged) !== JSON.stringify(theirs)) {
        try {
          write(merged);
        } catch {
          // kept in memory; the next change writes again
        }
      }
      record = merged;
      notify();
    });
  });

  return {
    connect,
    mutate,
    sync: () => enqueue(() => upload(epoch)),
    /** Reactive reads. */
    scope: () => (version(), scope),
    userId: () => (version(), userId),
    state: (): FavoritesState => (version(), record.state),
    record: () => (version(), record),
    error: () => (version(), error),
    /** Resolves when every task asked for so far has run. */
    idle: () => enqueue(() => undefined),
    dispose: () => stopListening?.(),
  };
}

export type FavoritesStore = ReturnType<typeof createFavoritesStore>;
