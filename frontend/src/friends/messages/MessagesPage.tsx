// The messages page's entry: opening "/messages" forwards to the friends pane, unless the address
// asks for the legacy card conversation or carries a card link. A card link is consumed once; an
// app card asks the user before it is accepted and its app opened.
import { useNavigate } from "@solidjs/router";
import { createEffect, createSignal, on, Show, type JSX } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";
import { daemonFetch } from "../../foundation/daemon/client";
import { translate } from "../../foundation/i18n";
import { SeamPlaceholder } from "../../foundation/seams/seam";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { showToast } from "../../foundation/ui/toast";
import { fetchLinkedCard, isAppCard, type LinkedCard } from "./cardLinks";
import { messagesRoute } from "./messageRules";

export interface MessagesPageProps {
  path: string;
  /** Opens an installed app (or its details when it is not installed). */
  openApp(appId: string): Promise<void>;
}

async function openAppCard(card: LinkedCard, openApp: MessagesPageProps["openApp"]): Promise<void> {
  await authClient.acceptCard(card.id);
  if (card.type === "app_invite") {
    const response = await daemonFetch("/sysapp/intent/dispatch", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ type: "friends.card", payload: { ...card.payload, cardId: card.id }, targetAppId: card.appId }),
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
  }
  await openApp(card.appId!);
}

export function MessagesPage(props: MessagesPageProps): JSX.Element {
  const navigate = useNavigate();
  const route = () => messagesRoute(props.path);
  const [asking, setAsking] = createSignal<LinkedCard | null>(null);
  let consumedCard: string | null = null;
  // A page opened by a card link stays after the card left the address: its outcome shows here.
  let openedByCard = false;

  const handleCard = async (cardId: string) => {
    try {
      const card = await fetchLinkedCard(cardId);
      if (card.expired) return showToast(translate("card.status.expired"), "info");
      if (isAppCard(card)) return setAsking(card);
      if (card.senderId) navigate(`/messages/${encodeURIComponent(card.senderId)}?legacy=1`);
    } catch {
      showToast(translate("deepLink.cardInvalid"), "error");
    }
  };

  createEffect(
    on(route, (current) => {
      if (current.kind === "forward" && !openedByCard) {
        window.dispatchEvent(new CustomEvent("zuvi:open-messages", current.peerId ? { detail: { peerId: current.peerId } } : {}));
      } else if (current.kind === "card" && current.cardId !== consumedCard) {
        consumedCard = current.cardId;
        openedByCard = true;
        navigate(current.rest, { replace: true });
        void handleCard(current.cardId);
      }
    }),
  );

  return (
    <div class="flex h-full min-h-0 flex-1 items-center justify-center p-6" data-workspace-page="MessagesPage">
      <SeamPlaceholder seam="MessagesPage" coming="Coming here: the messages page's tabs and card conversations." />
      <Show when={asking()}>
        {(card) => (
          <ConfirmDialog
            title={translate(card().type === "app_invite" ? "card.link.inviteTitle" : "card.link.shareTitle")}
            message={translate(card().type === "app_invite" ? "card.link.invitePrompt" : "card.link.sharePrompt", { name: card().senderName, app: card().appName })}
            confirmLabel={translate("card.link.open")}
            onConfirm={() => void openAppCard(card(), props.openApp).catch(() => showToast(translate("card.action.openFailed"), "error"))}
            onClose={() => setAsking(null)}
          />
        )}
      </Show>
    </div>
  );
}
