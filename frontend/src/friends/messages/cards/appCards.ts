// Opening the app an app card names, for a card link and for the card conversation alike: an app
// that is not installed sends the user to its page first; an invitation is handed to the app
// through the daemon before the app comes to the foreground.
import { authClient } from "../../../foundation/auth/authClient";
import { daemonFetch } from "../../../foundation/daemon/client";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { friendCardAppsSeam } from "../../seams";

export interface AppCard {
  id: string;
  type: string;
  appId: string | null;
  payload: Record<string, unknown>;
}

export interface AppCardHost {
  /** Brings an installed app to the foreground. */
  openApp(appId: string): Promise<void>;
  /** Goes to an address within the app ("/apps?app=..."). */
  navigate(path: string): void;
}

async function dispatchInvitation(card: AppCard, appId: string): Promise<void> {
  const response = await daemonFetch("/sysapp/intent/dispatch", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ type: "friends.card", payload: { ...card.payload, cardId: card.id }, targetAppId: appId }),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
}

/** Accepts the card when asked to, then opens its app with the card's intent: an invitation is
 * dispatched to the app, a share only brings it forward. Failures show "card.action.openFailed". */
export async function openAppCard(card: AppCard, options: { accept: boolean }, host: AppCardHost): Promise<void> {
  const appId = card.appId;
  try {
    if (!appId) throw new Error("card_without_app");
    if (options.accept) await authClient.acceptCard(card.id);
    if (!(await friendCardAppsSeam.get().isAppInstalled(appId))) {
      showToast(translate("card.action.installFirst"), "info");
      host.navigate(`/apps?app=${encodeURIComponent(appId)}`);
      return;
    }
    if (card.type === "app_invite") await dispatchInvitation(card, appId);
    await host.openApp(appId);
  } catch {
    showToast(translate("card.action.openFailed"), "error");
  }
}
