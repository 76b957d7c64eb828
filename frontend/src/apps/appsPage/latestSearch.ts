// The page's market search: each run aborts the one before it, and only the latest run's answer
// (or failure) is taken, so a slow old answer never replaces a newer one.
import { createSignal } from "solid-js";
import type { MarketItem } from "../api/market";

export type SearchState = "idle" | "loading" | "ready" | "error";
type Search = (query: string, options: { signal: AbortSignal }) => Promise<MarketItem[]>;

export function createLatestSearch(search: Search) {
  const [state, setState] = createSignal<SearchState>("idle");
  const [results, setResults] = createSignal<MarketItem[]>([]);
  const [query, setQuery] = createSignal("");
  let running: AbortController | null = null;

  function clear(): void {
    running?.abort();
    running = null;
    setQuery("");
    setResults([]);
    setState("idle");
  }

  async function run(text: string): Promise<void> {
    const trimmed = text.trim();
    if (!trimmed) return clear();
    running?.abort();
    const mine = new AbortController();
    running = mine;
    setQuery(trimmed);
    setState("loading");
    try {
      const found = await search(trimmed, { signal: mine.signal });
      if (running !== mine) return;
      setResults(found);
      setState("ready");
    } catch {
      if (running !== mine) return;
      setResults([]);
      setState("error");
    }
  }

  return { state, results, query, run, clear };
}
