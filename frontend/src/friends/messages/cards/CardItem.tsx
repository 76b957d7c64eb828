// One card in the card conversation: its type and time, the contact it carries, its text or what
// it carries, its action (disabled once expired), a decline for an unanswered incoming
// invitation, and the status of outgoing and answered cards.
import { Show, type JSX } from "solid-js";
import { currentLanguage, translate } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui/Button";
import { messagesPageDate } from "../pageDate";
import { canDecline, cardAction, cardContact, cardStatusShown, cardSummary, cardTypeKey, type CardView } from "./cardRecords";

export interface CardItemProps {
  card: CardView;
  incoming: boolean;
  busy: boolean;
  onAction(card: CardView): void;
  onDecline(card: CardView): void;
}

const STATUS_KEYS = new Set(["delivered", "read", "accepted", "declined", "dismissed", "expired"]);

export function CardItem(props: CardItemProps): JSX.Element {
  const action = () => cardAction(props.card);
  const contact = () => cardContact(props.card);
  const statusText = () => (STATUS_KEYS.has(props.card.status) ? translate(`card.status.${props.card.status}`) : props.card.status);
  return (
    <article
      class="flex max-w-[80%] flex-col gap-1.5 rounded-lg px-3 py-2 ring-1 ring-panel-3"
      classList={{ "self-start bg-panel": props.incoming, "self-end bg-panel-2": !props.incoming }}
      data-card={props.card.id}
      data-card-type={props.card.type}
    >
      <header class="flex items-center gap-2 text-xs text-muted">
        <span class="font-medium text-fg">{translate(cardTypeKey(props.card.type))}</span>
        <time>{messagesPageDate(props.card.createdAt, currentLanguage())}</time>
      </header>
      <Show when={contact()}>
        {(person) => (
          <p class="text-xs" data-card-contact="">
            <span class="font-medium">{person().name}</span>
            <Show when={person().handle}>
              <span class="ml-1 text-muted">Zuvi ID: {person().handle}</span>
            </Show>
          </p>
        )}
      </Show>
      <Show when={!contact() && cardSummary(props.card)}>
        <p class="whitespace-pre-wrap break-words text-sm">{cardSummary(props.card)}</p>
      </Show>
      <footer class="flex flex-wrap items-center gap-2">
        <Show when={action()}>
          {(kind) => (
            <Button size="sm" variant="secondary" disabled={props.card.expired || props.busy} data-card-action={kind()} onClick={() => props.onAction(props.card)}>
              {translate(props.card.expired ? "card.status.expired" : `card.action.${kind()}`)}
            </Button>
          )}
        </Show>
        <Show when={canDecline(props.card, props.incoming)}>
          <Button size="sm" variant="ghost" disabled={props.busy} data-card-decline="" onClick={() => props.onDecline(props.card)}>
            {translate("card.action.decline")}
          </Button>
        </Show>
        <Show when={cardStatusShown(props.card, props.incoming)}>
          <span class="text-xs text-muted" data-card-status={props.card.status}>
            {statusText()}
          </span>
        </Show>
      </footer>
    </article>
  );
}
