// The app context menu with what it may open over itself: the uninstall confirmation and the AI
// provider panel. A menu waits for a catalogue refresh first; a newer request (or a close)
// meanwhile drops it.
import { createSignal, Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { showToast } from "../../foundation/ui/toast";
import { ProviderPanel } from "../providers/ProviderPanel";
import { buildAppActionItems, type AppMenuItem } from "./appActionItems";
import { catalogueEntry, refreshAppCatalog } from "./catalogue";
import { appMenuSeam } from "./seams";

interface OpenMenu {
  x: number;
  y: number;
  label: string;
  items: AppMenuItem[];
}

interface PendingConfirm {
  message: string;
  confirmLabel: string;
  settle(confirmed: boolean): void;
}

export function createAppActionsLayer(options: { closePanel(): void }) {
  const [menu, setMenu] = createSignal<OpenMenu | null>(null);
  const [confirming, setConfirming] = createSignal<PendingConfirm | null>(null);
  const [providers, setProviders] = createSignal<{ id: string; name: string } | null>(null);
  let request = 0;

  const host = {
    closePanel: () => options.closePanel(),
    confirm: (message: string, confirmLabel: string) =>
      new Promise<boolean>((resolve) => {
        let settled = false;
        const settle = (confirmed: boolean) => {
          if (settled) return;
          settled = true;
          setConfirming(null);
          resolve(confirmed);
        };
        setConfirming({ message, confirmLabel, settle });
      }),
    openProviders: (id: string, name: string) => setProviders({ id, name }),
  };

  function closeMenu(): void {
    request += 1;
    setMenu(null);
  }

  async function openMenu(id: string, x: number, y: number, href?: string): Promise<void> {
    const mine = ++request;
    setMenu(null);
    try {
      await refreshAppCatalog();
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), "error");
    }
    if (mine !== request) return;
    setMenu({ x, y, label: catalogueEntry(id).name, items: buildAppActionItems(id, href, host) });
  }

  const view = (): JSX.Element => (
    <>
      <Show when={menu()}>
        {(open) => <Dynamic component={appMenuSeam.get()} x={open().x} y={open().y} label={open().label} items={open().items} onClose={closeMenu} />}
      </Show>
      <Show when={confirming()}>
        {(pending) => (
          <ConfirmDialog
            title="卸载应用"
            message={pending().message}
            confirmLabel={pending().confirmLabel}
            onConfirm={() => pending().settle(true)}
            onClose={() => pending().settle(false)}
          />
        )}
      </Show>
      <Show when={providers()}>{(app) => <ProviderPanel pluginId={app().id} pluginName={app().name} onClose={() => setProviders(null)} />}</Show>
    </>
  );

  return {
    openMenu,
    closeMenu,
    menuOpen: () => menu() !== null,
    /** A confirmation or the provider panel lies over everything else. */
    layerOpen: () => confirming() !== null || providers() !== null,
    view,
  };
}
