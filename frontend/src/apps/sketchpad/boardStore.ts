// Where boards are kept: the browser's IndexedDB "tovu-sketchpad" (one object store "boards"), or,
// where IndexedDB does not exist, a map that lives as long as the page. Each operation opens the
// database, runs one request in its own transaction and closes it again.
import { MAX_BOARDS, type Board } from "./board";

export const SKETCHPAD_DATABASE = "tovu-sketchpad";
const DATABASE_VERSION = 1;
const STORE = "boards";

export interface BoardStore {
  /** Every board, newest `updatedAt` first. */
  list(): Promise<Board[]>;
  get(id: string): Promise<Board | null>;
  /** Puts the board, then removes the oldest boards beyond the 50 kept. */
  save(board: Board): Promise<void>;
  remove(id: string): Promise<void>;
}

/** The four plain operations a store builds on. */
interface BoardRecords {
  all(): Promise<Board[]>;
  get(id: string): Promise<Board | null>;
  put(board: Board): Promise<void>;
  remove(id: string): Promise<void>;
}

const newestFirst = (boards: Board[]): Board[] => boards.sort((a, b) => b.updatedAt - a.updatedAt);

function storeOver(records: BoardRecords): BoardStore {
  return {
    list: async () => newestFirst(await records.all()),
    get: (id) => records.get(id),
    async save(board) {
      await records.put(board);
      const boards = await records.all();
      if (boards.length <= MAX_BOARDS) return;
      const oldestFirst = boards.sort((a, b) => a.updatedAt - b.updatedAt);
      for (const old of oldestFirst.slice(0, boards.length - MAX_BOARDS)) await records.remove(old.id);
    },
    remove: (id) => records.remove(id),
  };
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(SKETCHPAD_DATABASE, DATABASE_VERSION);
    } catch (error) {
      reject(error instanceof Error ? error : new Error("indexedDB open failed"));
      return;
    }
    request.onupgradeneeded = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(STORE)) database.createObjectStore(STORE, { keyPath: "id" });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("indexedDB open failed"));
  });
}

/** Runs one request in a transaction of its own; answers its result once the transaction is done. */
async function oneRequest<T>(factory: IDBFactory, mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const database = await openDatabase(factory);
  try {
    return await new Promise<T>((resolve, reject) => {
      const fail = (error: unknown) => reject(error instanceof Error || error instanceof DOMException ? error : new Error("indexedDB request failed"));
      let request: IDBRequest<T>;
      try {
        const transaction = database.transaction(STORE, mode);
        request = run(transaction.objectStore(STORE));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => fail(request.error ?? transaction.error);
        transaction.onabort = () => fail(request.error ?? transaction.error);
      } catch (error) {
        fail(error);
      }
    });
  } finally {
    database.close();
  }
}

export function indexedDbBoardStore(factory: IDBFactory): BoardStore {
  return storeOver({
    all: () => oneRequest(factory, "readonly", (store) => store.getAll() as IDBRequest<Board[]>),
    get: async (id) => (await oneRequest(factory, "readonly", (store) => store.get(id) as IDBRequest<Board | undefined>)) ?? null,
    put: async (board) => void (await oneRequest(factory, "readwrite", (store) => store.put(board))),
    remove: async (id) => void (await oneRequest(factory, "readwrite", (store) => store.delete(id))),
  });
}

/** Boards kept in memory; each record is copied in and out, as IndexedDB does. */
export function memoryBoardStore(): BoardStore {
  const boards = new Map<string, Board>();
  return storeOver({
    all: async () => [...boards.values()].map((board) => structuredClone(board)),
    get: async (id) => (boards.has(id) ? structuredClone(boards.get(id)!) : null),
    put: async (board) => void boards.set(board.id, structuredClone(board)),
    remove: async (id) => void boards.delete(id),
  });
}

/** IndexedDB where the page has it, else the in-memory map. */
export function defaultBoardStore(): BoardStore {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  return factory ? indexedDbBoardStore(factory) : memoryBoardStore();
}
