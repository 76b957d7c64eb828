// The workspace's shortcut table: ids, groups, bindings per platform and title keys; key matching,
// the labels shown in tooltips and the chords handed to app frames. "mod" is ⌘ on macOS and Ctrl
// elsewhere.
import type { WindowPlatform } from "../../foundation/chrome/platform";
import type { ShortcutChord } from "../split/paneShortcut";

export type ShortcutGroup = "layout" | "nav" | "session" | "app";

export interface ShortcutBinding {
  /** A single character (compared in lower case) or a key name such as "ArrowLeft". */
  key: string;
  mod?: boolean;
  shift?: boolean;
  alt?: boolean;
}

export interface WorkspaceShortcut {
  id: string;
  group: ShortcutGroup;
  titleKey: string;
  binding(platform: WindowPlatform): ShortcutBinding;
}

const everywhere = (binding: ShortcutBinding) => () => binding;
const macOr = (mac: ShortcutBinding, other: ShortcutBinding) => (platform: WindowPlatform) => (platform === "macos" ? mac : other);
const entry = (id: string, group: ShortcutGroup, binding: WorkspaceShortcut["binding"]): WorkspaceShortcut => ({
  id,
  group,
  titleKey: `shortcuts.${id}`,
  binding,
});

export const WorkspaceShortcuts: readonly WorkspaceShortcut[] = [
  entry("layout.toggleSidebar", "layout", everywhere({ key: "b", mod: true })),
  entry("layout.toggleRightPane", "layout", everywhere({ key: "b", mod: true, shift: true })),
  entry("layout.toggleFloating", "layout", everywhere({ key: "b", mod: true, shift: true, alt: true })),
  entry("layout.settings", "layout", everywhere({ key: ",", mod: true })),
  entry("layout.cheatsheet", "layout", everywhere({ key: "/", mod: true })),
  entry("nav.back", "nav", macOr({ key: "[", mod: true }, { key: "ArrowLeft", alt: true })),
  entry("nav.forward", "nav", macOr({ key: "]", mod: true }, { key: "ArrowRight", alt: true })),
  entry("session.new", "session", everywhere({ key: "n", mod: true })),
  entry("session.history", "session", everywhere({ key: "h", mod: true, shift: true })),
  entry("session.search", "session", everywhere({ key: "k", mod: true })),
  entry("app.marketplace", "app", everywhere({ key: "m", mod: true, shift: true })),
];

export type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "repeat" | "isComposing"> &
  Partial<Pick<KeyboardEvent, "code" | "keyCode">>;

const isSingle = (key: string) => [...key].length === 1;

function sameKey(binding: ShortcutBinding, event: KeyLike): boolean {
  if (!isSingle(binding.key)) return event.key === binding.key;
  if (event.key.toLowerCase() === binding.key) return true;
  // Option on macOS turns letters into other characters; the physical key still says which.
  return /^[a-z]$/.test(binding.key) && event.code === `Key${binding.key.toUpperCase()}`;
}

export function bindingMatches(binding: ShortcutBinding, event: KeyLike, platform: WindowPlatform): boolean {
  const mac = platform === "macos";
  const mod = mac ? event.metaKey : event.ctrlKey;
  const other = mac ? event.ctrlKey : event.metaKey;
  return (
    sameKey(binding, event) &&
    event.shiftKey === Boolean(binding.shift) &&
    event.altKey === Boolean(binding.alt) &&
    mod === Boolean(binding.mod) &&
    !other
  );
}

/** The id of the shortcut a key down stands for, or null. Repeats and composition match nothing. */
export function matchShortcut(event: KeyLike, platform: WindowPlatform): string | null {
  if (event.repeat || event.isComposing || event.keyCode === 229) return null;
  return WorkspaceShortcuts.find((shortcut) => bindingMatches(shortcut.binding(platform), event, platform))?.id ?? null;
}

const KEY_SIGNS: Record<string, string> = { ArrowLeft: "←", ArrowRight: "→" };
const keyLabel = (key: string) => KEY_SIGNS[key] ?? (isSingle(key) ? key.toUpperCase() : key);

export function bindingLabel(binding: ShortcutBinding, platform: WindowPlatform): string {
  if (platform === "macos") {
    return `${binding.alt ? "⌥" : ""}${binding.shift ? "⇧" : ""}${binding.mod ? "⌘" : ""}${keyLabel(binding.key)}`;
  }
  return [binding.mod && "Ctrl", binding.shift && "Shift", binding.alt && "Alt", keyLabel(binding.key)].filter(Boolean).join("+");
}

/** The label of a shortcut's binding, e.g. "Ctrl+Shift+B"; "" for an unknown id. */
export function shortcutLabel(id: string, platform: WindowPlatform): string {
  const shortcut = WorkspaceShortcuts.find((candidate) => candidate.id === id);
  return shortcut ? bindingLabel(shortcut.binding(platform), platform) : "";
}

/** Every binding for the platform, as app frames get them. */
export function shortcutChords(platform: WindowPlatform): ShortcutChord[] {
  const mac = platform === "macos";
  return WorkspaceShortcuts.map((shortcut) => {
    const binding = shortcut.binding(platform);
    const mod = Boolean(binding.mod);
    return { id: shortcut.id, key: binding.key, meta: mac && mod, ctrl: !mac && mod, shift: Boolean(binding.shift), alt: Boolean(binding.alt) };
  });
}
