// Closing a small popup the way users expect: a press outside its element, or Escape. Listens for
// the life of the calling component.
import { onCleanup, onMount } from "solid-js";

export function dismissOnOutsideOrEscape(element: () => HTMLElement | undefined, isOpen: () => boolean, close: () => void): void {
  onMount(() => {
    const onPointer = (event: PointerEvent) => {
      const root = element();
      if (isOpen() && root && !root.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (isOpen() && event.key === "Escape") close();
    };
    // Capture: a press that a list row swallows still closes the popup.
    document.addEventListener("pointerdown", onPointer, true);
    document.addEventListener("keydown", onKey);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
    });
  });
}
