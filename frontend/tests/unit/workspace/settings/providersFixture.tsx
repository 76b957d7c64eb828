// The providers section's tests share this: the fake engine (reset before each test, with the
// given catalogue), cleared settings, lists and toasts, and the settings page opened on the
// section. `shownToasts` lists every toast since the test began, as one lives only 3.2 s.
import { Route, Router } from "@solidjs/router";
import { cleanup, render } from "@solidjs/testing-library";
import { createEffect, createRoot } from "solid-js";
import { afterEach, beforeEach } from "vitest";
import { resetToastsForTests, toastList } from "../../../../src/foundation/ui/toast";
// The providers section, put in its settings seam as the app wires it.
import "../../../../src/app/seams/settings";
import { SettingsPage } from "../../../../src/workspace/settings/SettingsPage";
import { resetProviderLists } from "../../../../src/workspace/settings/providers/providerLists";
import { useSettingsEngine } from "./settingsEngine";

// Generous limits: a loaded 2-core machine runs many of these files at once.
export const LIMIT = { timeout: 5000 };

export function useProvidersSection(catalogue: () => Promise<void>) {
  const fakes = useSettingsEngine();
  let shown: string[] = [];
  let stopWatchingToasts = () => {};

  beforeEach(async () => {
    resetProviderLists();
    resetToastsForTests();
    shown = [];
    stopWatchingToasts = createRoot((dispose) => {
      const seen = new Set<number>();
      createEffect(() => {
        for (const toast of toastList()) if (!seen.has(toast.id)) (seen.add(toast.id), shown.push(toast.text));
      });
      return dispose;
    });
    await catalogue();
  });
  afterEach(() => {
    stopWatchingToasts();
    cleanup();
  });

  return {
    fakes: () => fakes,
    shownToasts: () => shown,
    sent: async (method: string, path: string) => (await fakes.requests("engine")).filter((r) => r.method === method && r.path === path),
    open() {
      history.replaceState(null, "", "/agent/settings/providers");
      const view = render(() => (
        <Router base="/agent">
          <Route path="/settings/:section?" component={(props) => <SettingsPage path={props.location.pathname} />} />
        </Router>
      ));
      const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
      const $$ = <T extends Element = HTMLElement>(selector: string) => [...document.querySelectorAll<T>(selector)];
      return { ...view, $, $$ };
    },
  };
}
