// Whether the first-run dialog is open. The workspace checks once per page, after the settings
// have loaded; the personalisation settings can reopen it at any time.
import { createSignal } from "solid-js";
import { getSetting, loadSettings, settingsLoaded } from "../../foundation/settings";

const [open, setOpen] = createSignal(false);
let checked = false;

export const onboardingOpen = open;

export function openOnboarding(): void {
  setOpen(true);
}

export function closeOnboarding(): void {
  setOpen(false);
}

export async function showOnboardingIfNeeded(): Promise<void> {
  if (checked) return;
  checked = true;
  await loadSettings();
  // Settings that could not be read say nothing about whether the user answered already.
  if (!settingsLoaded()) return;
  if (getSetting<unknown>("persona.onboarded") !== "1") openOnboarding();
}
