// The page-wide UI state of the friends workspace: one record shared by every mount, cleared
// whenever the signed-in account changes (drafts and the pending request to open a peer with it),
// so nothing one account typed or chose shows to the next.
import { createSignal } from "solid-js";
import { createStore, reconcile } from "solid-js/store";
import { onOwnerChange } from "../../foundation/engine/owner";

export interface FriendsUiState {
  tab: "messages" | "contacts" | "groups";
  selected: string | null;
  me: boolean;
  detail: string | null;
  viewAs: "me" | "device";
  search: string;
  drafts: Record<string, string>;
  attempts: Record<string, number>;
  execution: Record<string, unknown>;
  targetSessions: Record<string, string | null>;
  explicitNewSessions: Record<string, boolean>;
  acknowledgedShareEvents: Record<string, boolean>;
  replyRequests: Record<string, string>;
  files: Record<string, unknown[]>;
  pinnedConversations: Record<string, true>;
  pinnedSessions: Record<string, true>;
  hiddenSessions: Record<string, true>;
  rightPanelMode: "collapsed" | "pinned";
  deviceRequestExpanded: boolean;
}

export const initialUiState = (): FriendsUiState => ({
  tab: "messages",
  selected: null,
  me: false,
  detail: null,
  viewAs: "me",
  search: "",
  drafts: {},
  attempts: {},
  execution: {},
  targetSessions: {},
  explicitNewSessions: {},
  acknowledgedShareEvents: {},
  replyRequests: {},
  files: {},
  pinnedConversations: {},
  pinnedSessions: {},
  hiddenSessions: {},
  rightPanelMode: "collapsed",
  deviceRequestExpanded: false,
});

const [ui, setUi] = createStore<FriendsUiState>(initialUiState());
export const friendsUi = ui;
export const setFriendsUi = setUi;

const [openPeerRequest, setOpenPeerRequest] = createSignal<string | null>(null);
/** A peer someone asked the workspace to open; the controller consumes and clears it. */
export const pendingFriendPeer = openPeerRequest;

/** Asks the friends workspace to open the person thread with `peerId` (null clears the ask). */
export function requestFriendPeer(peerId: string | null): void {
  setOpenPeerRequest(peerId && peerId.trim() ? peerId.trim() : null);
}

export function resetFriendsUi(): void {
  setUi(reconcile(initialUiState()));
  setOpenPeerRequest(null);
}

onOwnerChange(resetFriendsUi);
