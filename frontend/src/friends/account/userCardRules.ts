// The user card's placement and its one follow button, as plain rules.
export const CARD_WIDTH = 264;
export const CARD_HEIGHT = 212;
const MARGIN = 12;

/** Below the anchor when the card fits there, else above it; always 12 px inside the window. */
export function userCardPosition(anchor: { x: number; y: number }, view: { width: number; height: number }): { left: number; top: number } {
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
  const left = clamp(anchor.x, MARGIN, view.width - MARGIN - CARD_WIDTH);
  const below = anchor.y + CARD_HEIGHT + MARGIN <= view.height;
  const top = clamp(below ? anchor.y : anchor.y - CARD_HEIGHT, MARGIN, view.height - MARGIN - CARD_HEIGHT);
  return { left, top };
}

export interface Relationship {
  is_friend?: boolean;
  is_following?: boolean;
  is_follower?: boolean;
}

export type FollowButton = "requested" | "following" | "followBack" | "follow";

/** The button shown to a non-friend: a pending request wins, then the relationship decides. */
export function followButton(relationship: Relationship, requested: boolean): FollowButton {
  if (requested) return "requested";
  if (relationship.is_following) return "following";
  if (relationship.is_follower) return "followBack";
  return "follow";
}

/** The `follow` answer asks the other user to approve. */
export function followNeedsApproval(answer: unknown): boolean {
  const value = (answer as { requested?: unknown; data?: { requested?: unknown } } | null) ?? null;
  return value?.requested === true || value?.data?.requested === true;
}
