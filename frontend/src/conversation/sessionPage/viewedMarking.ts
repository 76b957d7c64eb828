// Marks a session as viewed in the home state at its `updatedAt`, but only while the page is
// really seen, its history loaded, and the account it opened under is still the home state's.
import type { HomeAccountFacts } from "../seams/sessionPageSeams";

export interface ViewedMarkerDeps {
  sessionId: string;
  updatedAt(): number | null;
  loadingInitial(): boolean;
  timelineLength(): number;
  /** Attached, the document shown, and not inside an inert or aria-hidden element. */
  visible(): boolean;
  mounted(): boolean;
  facts: HomeAccountFacts;
  viewed(sessionId: string, time: number): void;
}

export interface ViewedMarker {
  /** Looks whether a mark is due and writes it when every guard still holds. */
  check(): Promise<void>;
}

export function createViewedMarker(deps: ViewedMarkerDeps): ViewedMarker {
  // Captured when the page opens: a mark belongs to the account the page was opened under.
  let scope = deps.facts.accountScope();
  let generation = deps.facts.accountGeneration();
  const revision = deps.facts.identityRevision();
  let written: number | null = null;

  const due = () => {
    const updatedAt = deps.updatedAt();
    if (updatedAt === null || deps.loadingInitial() || deps.timelineLength() === 0 || !deps.visible()) return null;
    return updatedAt === written ? null : updatedAt;
  };

  async function resolveScope(): Promise<boolean> {
    if (scope) return true;
    if (generation !== 0) return false;
    const before = deps.facts.identityRevision();
    if (before !== revision) return false;
    await deps.facts.ensureAccount().catch(() => false);
    if (deps.facts.identityRevision() !== before) return false;
    scope = deps.facts.accountScope();
    generation = deps.facts.accountGeneration();
    return Boolean(scope);
  }

  return {
    async check() {
      const seen = due();
      if (seen === null) return;
      if (!(await resolveScope())) return;
      const stillSo =
        deps.mounted() &&
        deps.visible() &&
        !deps.loadingInitial() &&
        deps.updatedAt() === seen &&
        deps.facts.accountScope() === scope &&
        deps.facts.accountGeneration() === generation;
      if (!stillSo) return;
      written = seen;
      deps.viewed(deps.sessionId, seen);
    },
  };
}

/** Whether an element is on screen for the user: attached, the document shown, not inert or aria-hidden. */
export function isElementVisible(element: Element | undefined): boolean {
  if (!element || !element.isConnected || document.hidden) return false;
  return !element.closest("[inert], [aria-hidden='true']");
}
