// The messages page's entry: opening "/messages" forwards to the friends pane, unless the address
// asks for the legacy card conversation or carries a card link. A card link is consumed once; an
// app card asks the user before it is accepted and its app opened. The page itself shows a peer's
// legacy card conversation, a peer's device texts, or the tab view.
import { useNavigate } from "@solidjs/router";
import { createEffect, createSignal, Match, on, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { showToast } from "../../foundation/ui/toast";
import { fetchLinkedCard, isAppCard, type LinkedCard } from "./cardLinks";
import { openAppCard } from "./cards/appCards";
import { LegacyCardConversation } from "./cards/LegacyCardConversation";
import { MessagesTabs } from "./MessagesTabs";
import { messagesRoute, messagesView } from "./messageRules";
import { DeviceTextMessages } from "./texts/DeviceTextMessages";

export interface MessagesPageProps {
  path: string;
  /** Opens an installed app (or its details when it is not installed). */
  openApp(appId: string): Promise<void>;
}

export function MessagesPage(props: MessagesPageProps): JSX.Element {
  const navigate = useNavigate();
  const route = () => messagesRoute(props.path);
  const view = () => messagesView(props.path);
  const openPeer = (peerId: string) => navigate(`/messages/${encodeURIComponent(peerId)}`);
  const openLegacy = (peerId: string) => navigate(`/messages/${encodeURIComponent(peerId)}?legacy=1`);
  const [asking, setAsking] = createSignal<LinkedCard | null>(null);
  let consumedCard: string | null = null;
  // A page opened by a card link stays after the card left the address: its outcome shows here.
  let openedByCard = false;

  const handleCard = async (cardId: string) => {
    try {
      const card = await fetchLinkedCard(cardId);
      if (card.expired) return showToast(translate("card.status.expired"), "info");
      if (isAppCard(card)) return setAsking(card);
      if (card.senderId) openLegacy(card.senderId);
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
    <div class="flex h-full min-h-0 flex-1 flex-col" data-workspace-page="MessagesPage">
      <Switch fallback={<MessagesTabs initialTab={view().tab} openPeer={openPeer} openLegacy={openLegacy} />}>
        <Match when={view().peerId !== null && view().legacy}>
          <LegacyCardConversation peerId={view().peerId!} openApp={props.openApp} />
        </Match>
        <Match when={view().peerId} keyed>
          {(peerId) => (
            <div class="min-h-0 flex-1 overflow-y-auto px-6 py-4">
              <DeviceTextMessages peerId={peerId} />
            </div>
          )}
        </Match>
      </Switch>
      <Show when={asking()}>
        {(card) => (
          <ConfirmDialog
            title={translate(card().type === "app_invite" ? "card.link.inviteTitle" : "card.link.shareTitle")}
            message={translate(card().type === "app_invite" ? "card.link.invitePrompt" : "card.link.sharePrompt", { name: card().senderName, app: card().appName })}
            confirmLabel={translate("card.link.open")}
            onConfirm={() => void openAppCard(card(), { accept: true }, { openApp: props.openApp, navigate })}
            onClose={() => setAsking(null)}
          />
        )}
      </Show>
    </div>
  );
}
