// The ghost of one text field: looks each new text up in the cache, hands misses to the
// scheduler, and accepts (whole or by word) or rejects the ghost shown.
import { createSignal, type Accessor } from "solid-js";
import { autocompleteConfig, autocompleteEnabled, type AutocompleteConfig } from "./autocompleteConfig";
import { GhostCache } from "./ghostCache";
import { createGhostScheduler, type GhostClock, type GhostSchedulerOptions } from "./ghostScheduler";
import { nextGhostWord } from "./nextGhostWord";

export interface GhostController {
  ghost: Accessor<string>;
  /** A change of the text; `mayRun` is false while pickers or the composer suppress completion. */
  onText(text: string, context: string, mayRun: boolean): void;
  /** The part to append for Tab / → ("all") or Alt+→ ("word"). */
  take(what: "all" | "word"): string;
  /** Escape: the entry behind the ghost is rejected and the ghost cleared. */
  reject(): void;
  dispose(): void;
}

export interface GhostControllerOptions {
  clock?: GhostClock;
  config?: () => AutocompleteConfig;
  enabled?: () => boolean;
  complete?: GhostSchedulerOptions["complete"];
}

export function createGhostController(options: GhostControllerOptions = {}): GhostController {
  const cache = new GhostCache();
  const config = options.config ?? autocompleteConfig;
  const enabled = options.enabled ?? autocompleteEnabled;
  const [ghost, setGhost] = createSignal("");
  let lastQuery: string | null = null;
  const scheduler = createGhostScheduler({
    cache,
    show: setGhost,
    config,
    ...(options.clock ? { clock: options.clock } : {}),
    ...(options.complete ? { complete: options.complete } : {}),
  });
  return {
    ghost,
    onText(text, context, mayRun) {
      if (!enabled() || !mayRun || text.trim().length < config().minChars) {
        lastQuery = null;
        scheduler.cancel();
        return;
      }
      const found = cache.lookup(text);
      if (found.kind === "miss") {
        lastQuery = text;
        scheduler.update(text, context);
        return;
      }
      lastQuery = found.query;
      scheduler.cancel();
      if (found.kind === "hit") setGhost(found.completion);
    },
    take(what) {
      const shown = ghost();
      return what === "all" ? shown : nextGhostWord(shown);
    },
    reject() {
      if (lastQuery !== null) cache.reject(lastQuery);
      scheduler.cancel();
    },
    dispose: () => scheduler.cancel(),
  };
}
