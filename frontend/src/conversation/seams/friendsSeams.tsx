// Seams to the friends area: the conversation view of a friend session and the reception check.
import type { JSX } from "solid-js";
import { createSeam, SeamPlaceholder } from "./seam";

const FRIENDS_COMING = "the friends conversation view";
export const friendsConversationViewSeam = createSeam<(props: { sessionId: string; standalone: boolean }) => JSX.Element>(
  "FriendsConversationView",
  "component",
  FRIENDS_COMING,
  () => <SeamPlaceholder seam="FriendsConversationView" coming={`Coming here: ${FRIENDS_COMING}.`} />,
);

export interface ReceptionCheck {
  /** True when the session is no reception session, or the signed-in user owns its reception. */
  isOwnReception(reception: unknown): boolean;
  /** The reception status view that fills the page of someone else's reception session. */
  ReceptionStatus(props: { sessionId: string }): JSX.Element;
}

const RECEPTION_COMING = "the reception status of sessions run for friends";
export const receptionSeam = createSeam<ReceptionCheck>("reception", "functions", RECEPTION_COMING, {
  // Until reception lands only sessions without a reception count as the user's own.
  isOwnReception: (reception) => reception === undefined || reception === null,
  ReceptionStatus: () => <SeamPlaceholder seam="reception" coming={`Coming here: ${RECEPTION_COMING}.`} />,
});
