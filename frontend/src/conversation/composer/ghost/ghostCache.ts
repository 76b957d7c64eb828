// Completions by the text they were asked for: least recently used, 32 entries. A completion
// also serves longer texts that typed its first characters; an entry the user rejected
// suppresses itself and those longer texts.

export interface GhostEntry {
  completion: string;
  rejected: boolean;
}

export type GhostLookup =
  | { kind: "hit"; completion: string; query: string }
  | { kind: "suppress"; query: string }
  | { kind: "miss" };

export class GhostCache {
  private readonly entries = new Map<string, GhostEntry>();

  constructor(private readonly limit = 32) {}

  get size(): number {
    return this.entries.size;
  }

  store(text: string, completion: string): void {
    this.entries.delete(text);
    this.entries.set(text, { completion, rejected: false });
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
  }

  reject(text: string): void {
    const entry = this.entries.get(text);
    if (entry) entry.rejected = true;
  }

  lookup(text: string): GhostLookup {
    const exact = this.entries.get(text);
    if (exact) {
      this.touch(text, exact);
      return exact.rejected ? { kind: "suppress", query: text } : { kind: "hit", completion: exact.completion, query: text };
    }
    let best: string | null = null;
    for (const [key, entry] of this.entries) {
      if (key.length >= text.length || !text.startsWith(key)) continue;
      if (!entry.completion.startsWith(text.slice(key.length))) continue;
      if (best === null || key.length > best.length) best = key;
    }
    if (best === null) return { kind: "miss" };
    const entry = this.entries.get(best)!;
    this.touch(best, entry);
    const rest = entry.completion.slice(text.length - best.length);
    return entry.rejected || !rest ? { kind: "suppress", query: best } : { kind: "hit", completion: rest, query: best };
  }

  private touch(key: string, entry: GhostEntry): void {
    this.entries.delete(key);
    this.entries.set(key, entry);
  }
}
