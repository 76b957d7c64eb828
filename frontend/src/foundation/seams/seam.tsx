// Seams: typed stand-ins through which a page reaches a piece owned elsewhere (a sibling page or a
// module that has not landed yet). Each seam starts with a placeholder that says what will come (a
// component shows it on screen; a function answers a refusal naming it and logs a diagnostic
// line); the composition root (src/app/seams/) fills it with the owner's implementation when the
// workspace loads. Browser tests of single views fill every seam with stubs that log their calls.
import { createSignal, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";

export type SeamKind = "component" | "functions" | "function";

export interface Seam<T> {
  /** Stable name, e.g. "linkOpener". */
  readonly name: string;
  /** What will come in its place, as the placeholder says it. */
  readonly coming: string;
  readonly kind: SeamKind;
  /** The current implementation: the placeholder until an owner fills the seam. */
  get(): T;
  /** Installs the real implementation (or a test stub); returns a function that restores the
   * previous one. */
  fill(implementation: T): () => void;
  isFilled(): boolean;
}

const registry = new Map<string, Seam<unknown>>();

/** Every seam defined so far, by name. */
export const allSeams = (): ReadonlyMap<string, Seam<unknown>> => registry;

const placeholders = new Map<string, unknown>();

/** Members of a filled group of functions that still answer with the placeholder's own, as
 * "seam.member" (owners of single members fill the group by spreading its current value). */
function placeholderMembers(seam: Seam<unknown>): string[] {
  const placeholder = placeholders.get(seam.name);
  const current = seam.get();
  // An owner whose implementation also serves as the placeholder fills the seam with that object.
  if (current === placeholder) return [];
  if (seam.kind !== "functions" || !placeholder || typeof placeholder !== "object" || !current || typeof current !== "object") return [];
  return Object.keys(placeholder)
    .filter((member) => (current as Record<string, unknown>)[member] === (placeholder as Record<string, unknown>)[member])
    .map((member) => `${seam.name}.${member}`);
}

/** The seams still on their placeholder, sorted: what this window runs without. A group of
 * functions filled in part names each member still on its placeholder. */
export const unfilledSeams = (): string[] =>
  [...registry.values()].flatMap((seam) => (seam.isFilled() ? placeholderMembers(seam) : [seam.name])).sort();

// The same list for a person (or a browser test) looking at a running window from its console.
if (typeof window !== "undefined") {
  (window as unknown as { __zuviUnfilledSeams?: () => string[] }).__zuviUnfilledSeams = unfilledSeams;
}

export function createSeam<T>(name: string, kind: SeamKind, coming: string, placeholder: T): Seam<T> {
  if (registry.has(name)) throw new Error(`seam "${name}" is defined twice`);
  const [current, setCurrent] = createSignal<{ value: T; filled: boolean }>({ value: placeholder, filled: false });
  const seam: Seam<T> = {
    name,
    coming,
    kind,
    get: () => current().value,
    fill(implementation) {
      const previous = current();
      setCurrent({ value: implementation, filled: true });
      return () => setCurrent(previous);
    },
    isFilled: () => current().filled,
  };
  registry.set(name, seam as Seam<unknown>);
  placeholders.set(name, placeholder);
  return seam;
}

/** The refusal a placeholder function answers with. */
export class SeamNotFilledError extends Error {
  constructor(readonly seam: string) {
    super(`seam_not_filled:${seam}`);
    this.name = "SeamNotFilledError";
  }
}

export function placeholderCall(seam: string, coming: string): never {
  console.warn(`[seam] ${seam}: ${coming} is not part of this build yet`);
  throw new SeamNotFilledError(seam);
}

/** What a component seam shows until its owner lands. */
export function SeamPlaceholder(props: { seam: string; coming: string; inline?: boolean }): JSX.Element {
  return (
    <div
      class={`${props.inline ? "inline-flex" : "flex"} items-center gap-2 rounded-[var(--ma-radius)] border border-dashed border-muted/50 px-3 py-2 text-xs text-muted`}
      data-testid={`seam-placeholder-${props.seam}`}
      data-seam={props.seam}
    >
      {props.coming}
    </div>
  );
}

/** A component seam: renders the current implementation with the given props. */
export function SeamView<P extends object>(props: { seam: Seam<(props: P) => JSX.Element>; props: P }): JSX.Element {
  return <Dynamic component={props.seam.get()} {...props.props} />;
}
