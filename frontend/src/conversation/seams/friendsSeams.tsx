// Seams to the friends area: the conversation view of a friend session, the reception check, the
// user-name cache and the friends directory behind @ mentions.
import type { JSX } from "solid-js";
import { createSeam, placeholderCall, SeamPlaceholder } from "./seam";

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

export interface UserNameCache {
  /** The name last seen for a user, or null. */
  cachedName(userId: string): string | null;
  /** Fetches the user's current nickname (null when unknown); the cache keeps it. */
  fetchName(userId: string): Promise<string | null>;
}

const NAMES_COMING = "the user-name cache";
export const userNameCacheSeam = createSeam<UserNameCache>("userNameCache", "functions", NAMES_COMING, {
  // Until the cache lands no name is known, so views show the user id.
  cachedName: () => null,
  fetchName: async () => null,
});

export interface MentionFriend {
  userId: string;
  nickname?: string;
  remark?: string;
}

export interface MentionDevice {
  deviceId: string;
  name?: string;
}

export interface FriendDirectory {
  /** A page of the friends list ("list", limit 100). */
  list(cursor?: string | null): Promise<{ items: MentionFriend[]; nextCursor: string | null }>;
  /** The signed-in user's own devices (the friend reception's device list). */
  ownDevices(): Promise<MentionDevice[]>;
  /** The devices a friend shares ("devices.list" with the peer). */
  friendDevices(peer: string): Promise<MentionDevice[]>;
}

const DIRECTORY_COMING = "the friends list for @ mentions";
export const friendDirectorySeam = createSeam<FriendDirectory>("friendDirectory", "functions", DIRECTORY_COMING, {
  list: () => placeholderCall("friendDirectory", DIRECTORY_COMING),
  ownDevices: () => placeholderCall("friendDirectory", DIRECTORY_COMING),
  friendDevices: () => placeholderCall("friendDirectory", DIRECTORY_COMING),
});
