// How big the workspace is drawn and whether it moves: the font size (a page zoom on the workspace
// root, one class on the document root) and reduced motion, both engine settings. Applied once per
// page by the start-up steps, with the Ctrl / Alt + wheel gesture that steps the size. The display
// language is stored the same way from the display section.
import { createSignal } from "solid-js";
import { currentLanguage, showLanguage, type Language } from "../../../foundation/i18n/language";
import { displayLanguage, getSetting, loadSettings } from "../../../foundation/settings/store";
import { saveSetting } from "../saveSetting";
import "./displayPreferences.css";

export const DISPLAY_FONT_SIZES = ["s", "m", "l", "xl", "xxl", "xxxl"] as const;
export type DisplayFontSize = (typeof DISPLAY_FONT_SIZES)[number];
export const DEFAULT_DISPLAY_FONT_SIZE: DisplayFontSize = "m";

/** The page zoom of the workspace root per size (the stylesheet holds the same table). */
export const FONT_SIZE_ZOOM: Readonly<Record<DisplayFontSize, number>> = { s: 1.08, m: 1.17, l: 1.26, xl: 1.35, xxl: 1.44, xxxl: 1.53 };

export const FONT_SIZE_CLASS_PREFIX = "tovu-fontsize-";
export const REDUCE_MOTION_CLASS = "tovu-reduce-motion";

export function isDisplayFontSize(value: unknown): value is DisplayFontSize {
  return typeof value === "string" && (DISPLAY_FONT_SIZES as readonly string[]).includes(value);
}

/** A stored size, anything unknown reading as the default. */
export const readFontSize = (value: unknown): DisplayFontSize => (isDisplayFontSize(value) ? value : DEFAULT_DISPLAY_FONT_SIZE);

/** One wheel step from `size`: up (negative delta) is larger; clamped at both ends. */
export function stepFontSize(size: DisplayFontSize, deltaY: number): DisplayFontSize {
  const index = DISPLAY_FONT_SIZES.indexOf(size) + (deltaY < 0 ? 1 : -1);
  return DISPLAY_FONT_SIZES[Math.max(0, Math.min(DISPLAY_FONT_SIZES.length - 1, index))]!;
}

const [fontSize, setFontSizeSignal] = createSignal<DisplayFontSize>(DEFAULT_DISPLAY_FONT_SIZE);
const [fontSizeVersion, setFontSizeVersion] = createSignal(0);
const [reduceMotion, setReduceMotionSignal] = createSignal(false);

/** The current font size. */
export const displayFontSize = fontSize;
/** Raised on every size change: views that measure their rows remeasure on it. */
export const displayFontSizeVersion = fontSizeVersion;
export const displayReduceMotion = reduceMotion;

function applyFontSizeClass(size: DisplayFontSize): void {
  const root = document.documentElement;
  for (const name of [...root.classList]) if (name.startsWith(FONT_SIZE_CLASS_PREFIX)) root.classList.remove(name);
  root.classList.add(FONT_SIZE_CLASS_PREFIX + size);
  setFontSizeSignal(size);
  setFontSizeVersion((version) => version + 1);
}

function applyReduceMotionClass(on: boolean): void {
  document.documentElement.classList.toggle(REDUCE_MOTION_CLASS, on);
  setReduceMotionSignal(on);
}

/**
 * Stores a preference that already shows. A refused write says so (an error toast) and puts back
 * what the engine holds, so the window never shows a choice a reload would lose; a later change
 * made while this one was saving is left alone.
 */
function storeShown(path: string, value: unknown, stillShown: () => boolean, showStored: () => void): Promise<boolean> {
  return saveSetting(path, value, () => stillShown() && showStored());
}

/** Applies a size and stores it with the engine's settings; answers whether it was stored. */
export function setDisplayFontSize(size: DisplayFontSize): Promise<boolean> {
  applyFontSizeClass(size);
  return storeShown("display.fontSize", size, () => fontSize() === size, () => applyFontSizeClass(readFontSize(getSetting("display.fontSize"))));
}

export function setDisplayReduceMotion(on: boolean): Promise<boolean> {
  applyReduceMotionClass(on);
  return storeShown("display.reduceMotion", on, () => reduceMotion() === on, () => applyReduceMotionClass(getSetting("display.reduceMotion") === true));
}

/** Switches the display language now and stores it, as the other preferences. */
export function setDisplayLanguage(language: Language): Promise<boolean> {
  showLanguage(language);
  return storeShown("display.language", language, () => currentLanguage() === language, () => showLanguage(displayLanguage()));
}

function applyStored(): void {
  applyFontSizeClass(readFontSize(getSetting("display.fontSize")));
  applyReduceMotionClass(getSetting("display.reduceMotion") === true);
}

/** Ctrl or Alt + wheel: one size step per event; the page neither scrolls nor zooms itself. */
function onWheel(event: WheelEvent): void {
  if (!(event.ctrlKey || event.altKey) || event.deltaY === 0) return;
  event.preventDefault();
  event.stopPropagation();
  const next = stepFontSize(fontSize(), event.deltaY);
  if (next !== fontSize()) void setDisplayFontSize(next);
}

let applied = false;

/** Once per page: the wheel gesture, and the stored preferences now and after the settings load. */
export function applyDisplayPreferences(): Promise<void> {
  if (applied) return Promise.resolve();
  applied = true;
  window.addEventListener("wheel", onWheel, { capture: true, passive: false });
  applyStored();
  return loadSettings().then(applyStored);
}
