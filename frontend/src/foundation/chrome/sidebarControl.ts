// The agent sidebar's open state belongs to the workspace layout; the chrome's toggle reads and
// flips it through this small seam, which the layout fills in when it mounts.
import { createSignal } from "solid-js";

export interface SidebarControl {
  isOpen(): boolean;
  toggle(): void;
}

const [fallbackOpen, setFallbackOpen] = createSignal(true);
const FALLBACK: SidebarControl = { isOpen: fallbackOpen, toggle: () => setFallbackOpen((open) => !open) };
const [control, setControl] = createSignal<SidebarControl>(FALLBACK);

export function sidebarControl(): SidebarControl {
  return control();
}

/** Hands the toggle to the layout's sidebar; returns the function that takes it back. */
export function registerSidebarControl(next: SidebarControl): () => void {
  setControl(() => next);
  return () => {
    if (control() === next) setControl(() => FALLBACK);
  };
}
