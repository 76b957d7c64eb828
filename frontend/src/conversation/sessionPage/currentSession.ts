// The session page on screen, window-wide: the composer and the messages page read it.
import { createSignal } from "solid-js";

export interface CurrentSessionRef {
  id: string;
  title: string;
}

const [current, setCurrent] = createSignal<CurrentSessionRef | null>(null, {
  equals: (a, b) => a === b || (a !== null && b !== null && a.id === b.id && a.title === b.title),
});

/** {id, title} of the session page on screen, or null. */
export const currentSessionRef = current;

/** Sets the current session; an id blank after trimming, or null, clears it. */
export function setCurrentSessionRef(value: CurrentSessionRef | null): void {
  if (!value || value.id.trim() === "") setCurrent(null);
  else setCurrent({ id: value.id, title: value.title });
}

/** Clears the current session only when it is still `id` (a page leaving after the next one came). */
export function clearCurrentSessionRef(id: string): void {
  if (current()?.id === id) setCurrent(null);
}
