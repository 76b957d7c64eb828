// The card conversation with one peer, opened from a card link or a card conversation row. It is
// read-only here: cards are sent from the friends pane. Opening it marks the peer's cards read.
import { useNavigate } from "@solidjs/router";
import { createEffect, createSignal, For, on, Show, type JSX } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";
import { isAuthRequestError } from "../../../foundation/cloud/errors";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { loadPresence, pickerFriendName, pickerFriendOf } from "../../account/pickerFriends";
import { PeerAvatar } from "../../account/PeerAvatar";
import { friendCommand } from "../../bridge";
import { messagesPageText } from "../messagesPageTexts";
import { reloadOnOwnerSwitch } from "../ownerSwitch";
import { openAppCard } from "./appCards";
import { CardItem } from "./CardItem";
import { cardAppId, cardLink, cardSendErrorKey, readCards, type CardView } from "./cardRecords";
import { createLinkConfirmation } from "./linkConfirmation";

export function LegacyCardConversation(props: { peerId: string; openApp(appId: string): Promise<void> }): JSX.Element {
  const navigate = useNavigate();
  const links = createLinkConfirmation();
  const [cards, setCards] = createSignal<CardView[] | null>(null);
  const [failed, setFailed] = createSignal(false);
  const [name, setName] = createSignal(props.peerId);
  const [avatar, setAvatar] = createSignal<string | undefined>();
  const [online, setOnline] = createSignal<boolean | undefined>();
  const [busy, setBusy] = createSignal(false);
  let list: HTMLDivElement | undefined;
  // Each opening (another peer, another signed-in account) counts up: older answers are dropped.
  let opening = 0;

  const load = async (peerId: string, at: number) => {
    try {
      const loaded = readCards(await authClient.getCardsWith(peerId));
      if (at !== opening) return false;
      setCards(loaded);
      setFailed(false);
      queueMicrotask(() => list?.scrollTo({ top: list.scrollHeight }));
      return true;
    } catch {
      if (at === opening) setFailed(true);
      return false;
    }
  };

  const open = (peerId: string) => {
    const at = ++opening;
    setCards(null);
    setName(peerId);
    setAvatar(undefined);
    setOnline(undefined);
    void (async () => {
      if (!(await load(peerId, at))) return;
      // Seen now: mark them, refresh the badge, and show the marks.
      await authClient.markCardsReadWith(peerId).catch(() => undefined);
      await authClient.getCardBadge().catch(() => undefined);
      await load(peerId, at);
    })();
    friendCommand("show", { peer: peerId }).then(
      (answer) => {
        if (at !== opening) return;
        const friend = answer && typeof answer === "object" ? pickerFriendOf(answer as Record<string, unknown>) : null;
        setName(friend ? pickerFriendName(friend) : peerId);
        setAvatar(friend?.avatar);
      },
      () => at === opening && setName(translate("messages.deactivatedUser")),
    );
    void loadPresence(peerId).then((visible) => at === opening && setOnline(visible));
  };
  createEffect(on(() => props.peerId, open));
  reloadOnOwnerSwitch(() => open(props.peerId));
  const reload = () => void load(props.peerId, opening);

  const incoming = (card: CardView) => card.senderId === props.peerId;
  const fail = (error: unknown) => showToast(translate(cardSendErrorKey(isAuthRequestError(error) ? (error.code ?? "") : "")), "error");

  async function act(card: CardView) {
    if (busy()) return;
    setBusy(true);
    try {
      if (card.type === "file" || card.type === "agent_share") {
        const opened = await links.open(cardLink(card));
        if (opened && card.type === "file" && incoming(card) && card.status === "delivered") await authClient.markCardRead(card.id).catch(fail);
      } else if (card.type === "app_invite" || card.type === "app_share") {
        const unanswered = incoming(card) && (card.status === "delivered" || card.status === "read");
        await openAppCard({ ...card, appId: cardAppId(card) || null }, { accept: card.type === "app_invite" && unanswered }, { openApp: props.openApp, navigate });
      }
    } finally {
      setBusy(false);
      reload();
    }
  }

  async function decline(card: CardView) {
    if (busy()) return;
    setBusy(true);
    await authClient.declineCard(card.id).catch(fail);
    setBusy(false);
    reload();
  }

  return (
    <section class="flex min-h-0 flex-1 flex-col" data-legacy-card-conversation={props.peerId}>
      <header class="flex shrink-0 items-center gap-3 border-b border-panel-3 px-6 py-3">
        <PeerAvatar avatar={avatar()} name={name()} online={online()} size={32} />
        <div class="min-w-0">
          <h2 class="truncate text-sm font-semibold" data-card-peer-name="">
            {name()}
          </h2>
          <p class="text-xs text-muted">{messagesPageText("history")}</p>
        </div>
      </header>
      <div ref={list} class="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-6 py-4" data-card-list="">
        <Show when={cards()} fallback={<p class="text-xs text-muted">{messagesPageText(failed() ? "unavailable" : "loading")}</p>}>
          {(shown) => (
            <Show when={shown().length > 0} fallback={<p class="text-xs text-muted">{messagesPageText("empty")}</p>}>
              <For each={shown()}>{(card) => <CardItem card={card} incoming={incoming(card)} busy={busy()} onAction={(c) => void act(c)} onDecline={(c) => void decline(c)} />}</For>
            </Show>
          )}
        </Show>
      </div>
      <links.Dialog />
    </section>
  );
}
