// Scrolls to the element a path's fragment names, once the pane has rendered the new path.
export function scrollToFragment(path: string): void {
  const hash = path.split("#")[1];
  if (!hash || typeof document === "undefined") return;
  setTimeout(() => document.getElementById(decodeURIComponent(hash))?.scrollIntoView(), 0);
}
