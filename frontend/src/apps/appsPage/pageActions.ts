// The page's actions on an app, one at a time: a second action while one runs (here or in the
// update store) is refused with a note on that app. Each outcome is shown on the app's card and
// as a toast.
import { createSignal } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { showPluginInForeground, uninstallPlugin, type InstalledApp } from "../api/installed";
import { installFromMarket, unpublishPlugin, type MarketItem } from "../api/market";
import { hasUserInterface } from "../favorites/usage";
import { installMarketplaceAppUpdate, marketplaceAppUpdateById, marketplaceAppUpdateInstallingId } from "../updates";
import { unpublishFailureText } from "./pageRules";

export interface Feedback {
  type: "success" | "error";
  message: string;
}

export interface ActionHost {
  installed(): readonly InstalledApp[];
  reload(): Promise<void>;
  reloadInstalled(): Promise<void>;
}

const focusApp = (id: string) => window.dispatchEvent(new CustomEvent("zuvi:ext.focus", { detail: { pluginId: id } }));

export function createPageActions(host: ActionHost) {
  const [ownBusy, setOwnBusy] = createSignal<string | null>(null);
  const [feedback, setFeedback] = createSignal<Record<string, Feedback>>({});

  const busyId = () => ownBusy() ?? marketplaceAppUpdateInstallingId();
  const isBusy = (id: string) => busyId() === id;

  function tell(id: string, type: Feedback["type"], message: string): void {
    setFeedback((all) => ({ ...all, [id]: { type, message } }));
    showToast(message, type);
  }

  /** Runs `work` as the one action of the page, or refuses it with the busy note. */
  async function exclusive(id: string, work: () => Promise<void>): Promise<void> {
    if (busyId() !== null) return tell(id, "error", translate("apps.feedback.busy"));
    setOwnBusy(id);
    try {
      await work();
    } finally {
      setOwnBusy(null);
    }
  }

  const installedApp = (id: string) => host.installed().find((app) => app.manifest?.id === id);

  const install = (item: MarketItem) =>
    exclusive(item.id, async () => {
      const wasUpdate = marketplaceAppUpdateById(item.id) !== undefined;
      const outcome = await installFromMarket(item.id, item.localPath, typeof item.stage === "string" ? item.stage : "release", item.source);
      if (!outcome.ok) return tell(item.id, "error", outcome.error || translate("apps.feedback.installFailed"));
      tell(item.id, "success", translate(wasUpdate ? "apps.feedback.updated" : "apps.feedback.installed"));
      await host.reload();
      const app = installedApp(item.id);
      if (!app || !hasUserInterface(app)) return;
      // The app pane shows only apps in the foreground: a focus alone would open an empty tab.
      await showPluginInForeground(item.id).catch((error) => console.warn("[apps] foreground after install failed:", error));
      focusApp(item.id);
      await host.reloadInstalled();
    });

  const update = (id: string) =>
    exclusive(id, async () => {
      const offer = marketplaceAppUpdateById(id);
      const outcome = await installMarketplaceAppUpdate(id);
      if (!outcome.ok) return tell(id, "error", outcome.error || translate("apps.feedback.updateFailed"));
      tell(id, "success", translate("apps.feedback.updatedTo", { name: offer?.name ?? id, version: offer?.latestVersion ?? "" }));
      await host.reload();
    });

  async function uninstallNow(id: string): Promise<void> {
    const done = await uninstallPlugin(id).catch(() => false);
    if (done === false) tell(id, "error", translate("apps.feedback.uninstallFailed"));
    else tell(id, "success", translate("apps.feedback.uninstalled"));
  }

  const uninstall = (id: string) =>
    exclusive(id, async () => {
      await uninstallNow(id);
      await host.reload();
    });

  const open = (id: string) =>
    exclusive(id, async () => {
      try {
        await showPluginInForeground(id);
      } catch (error) {
        return tell(id, "error", error instanceof Error ? error.message : String(error));
      }
      focusApp(id);
      await host.reloadInstalled();
    });

  /** Answers whether the app is gone from the market. */
  async function unpublish(id: string): Promise<boolean> {
    let gone = false;
    await exclusive(id, async () => {
      const outcome = await unpublishPlugin(id).catch((error) => ({ ok: false, message: error instanceof Error ? error.message : String(error) }));
      if (!outcome.ok) return tell(id, "error", unpublishFailureText(outcome));
      gone = true;
      tell(id, "success", ("message" in outcome && outcome.message) || translate("apps.feedback.unpublished"));
      if (installedApp(id)) await uninstallNow(id);
      await host.reload();
    });
    return gone;
  }

  return { busyId, isBusy, feedback, tell, install, update, uninstall, open, unpublish };
}
export type PageActions = ReturnType<typeof createPageActions>;
