// The state behind the device text messages: friends, the received and sent lists, the chosen
// friend's devices and the send. Opening syncs once and then loads both lists together; while the
// page is visible the lists reload every 15 s (without a sync). A send keeps its idempotency key
// while the destination, the text and the reply stay the same, so a retry after a failure cannot
// deliver the message twice.
import { batch, createSignal, onCleanup } from "solid-js";
import type { FriendCommandParams } from "../../bridge/entryPoints";
import { itemsOf } from "../../workspace/records";
import { createSendKeys } from "../messageRules";
import { reloadOnOwnerSwitch } from "../ownerSwitch";

export const DEVICE_TEXTS_RELOAD_MS = 15_000;
const LIST_LIMIT = 50;

export interface TextFriend {
  userId: string;
  nickname?: string;
  remark?: string;
}

export interface PeerDevice {
  deviceId: string;
  name?: string;
}

export interface ReceivedText {
  requestId?: string;
  peer?: string;
  /** The sending device, when known: a reply goes back to it. */
  deviceId?: string;
  text?: string;
  authenticated?: boolean;
  createdAt?: string | number;
}

export interface SentText {
  requestId?: string;
  peer?: string;
  to?: string;
  text?: string;
  state?: string;
  lastError?: string;
  createdAt?: string | number;
}

export interface DeviceTextsDeps {
  command(operation: string, params?: FriendCommandParams): Promise<unknown>;
  newKey?(): string;
}

/** The status text key of a sent message's state. */
export function sentStateKey(state: string | undefined): "messageDelivered" | "messageRejected" | "messageRevoked" | "expired" | "messageQueued" | "messagePending" {
  switch (state) {
    case "delivered":
      return "messageDelivered";
    case "rejected":
      return "messageRejected";
    case "revoked":
      return "messageRevoked";
    case "expired":
      return "expired";
    case "queued":
    case "leased":
      return "messageQueued";
    default:
      return "messagePending";
  }
}

export function createDeviceTexts(deps: DeviceTextsDeps, fixedPeer: string | null) {
  const keys = createSendKeys(deps.newKey);
  const [friends, setFriends] = createSignal<TextFriend[]>([]);
  const [received, setReceived] = createSignal<ReceivedText[]>([]);
  const [sent, setSent] = createSignal<SentText[]>([]);
  const [syncFailed, setSyncFailed] = createSignal(false);
  const [peer, setPeer] = createSignal<string | null>(fixedPeer);
  const [devices, setDevices] = createSignal<PeerDevice[] | null>(null);
  const [device, setDevice] = createSignal<string | null>(null);
  const [replyTo, setReplyTo] = createSignal<ReceivedText | null>(null);
  const [draft, setDraft] = createSignal("");
  const [sending, setSending] = createSignal(false);
  const [sendFailed, setSendFailed] = createSignal(false);
  let listsGeneration = 0;
  let devicesGeneration = 0;

  async function loadLists(withSync: boolean): Promise<void> {
    const at = ++listsGeneration;
    let failed = false;
    if (withSync) {
      try {
        await deps.command("sync");
      } catch {
        failed = true;
      }
    }
    const [inbox, outbox] = await Promise.allSettled([deps.command("inbox.list", { limit: LIST_LIMIT }), deps.command("outbox.list", { limit: LIST_LIMIT })]);
    if (at !== listsGeneration) return;
    batch(() => {
      if (inbox.status === "fulfilled") setReceived(itemsOf<ReceivedText>(inbox.value));
      if (outbox.status === "fulfilled") setSent(itemsOf<SentText>(outbox.value));
      setSyncFailed(failed || inbox.status === "rejected" || outbox.status === "rejected");
    });
  }

  async function loadFriends(): Promise<void> {
    try {
      setFriends(itemsOf<TextFriend>(await deps.command("list", { limit: 100 })).filter((f) => typeof f.userId === "string"));
    } catch {
      setFriends([]);
    }
  }

  /** Loads the chosen friend's devices; `prefer` (a reply's device) wins, else the only one. */
  async function loadDevices(chosen: string, prefer: string | null): Promise<void> {
    const at = ++devicesGeneration;
    batch(() => {
      setDevices(null);
      setDevice(null);
    });
    let list: PeerDevice[] = [];
    try {
      list = itemsOf<PeerDevice>(await deps.command("devices.list", { peer: chosen })).filter((d) => typeof d.deviceId === "string");
    } catch {
      list = [];
    }
    if (at !== devicesGeneration) return;
    batch(() => {
      setDevices(list);
      const preferred = prefer && list.some((d) => d.deviceId === prefer) ? prefer : null;
      setDevice(preferred ?? (list.length === 1 ? list[0]!.deviceId : null));
    });
  }

  function choosePeer(chosen: string | null, prefer: string | null = null): void {
    setPeer(chosen);
    if (chosen) void loadDevices(chosen, prefer);
    else batch(() => (setDevices(null), setDevice(null)));
  }

  const timer = setInterval(() => {
    if (document.visibilityState === "visible") void loadLists(false);
  }, DEVICE_TEXTS_RELOAD_MS);
  onCleanup(() => clearInterval(timer));
  function open(): void {
    void loadFriends();
    void loadLists(true);
    if (fixedPeer) choosePeer(fixedPeer);
  }
  open();
  reloadOnOwnerSwitch(() => {
    keys.forget();
    batch(() => {
      setFriends([]);
      setReceived([]);
      setSent([]);
      setReplyTo(null);
      setDraft("");
      if (!fixedPeer) choosePeer(null);
    });
    open();
  });

  const canSend = () => !sending() && draft().trim() !== "" && peer() !== null && device() !== null;

  return {
    friends,
    received: () => {
      const chosen = peer();
      // Unauthenticated messages always show: they may claim any sender.
      return received().filter((m) => m.authenticated !== true || !chosen || m.peer === chosen);
    },
    sent: () => {
      const chosen = peer();
      return sent().filter((m) => !chosen || (m.peer ?? m.to?.split("/")[0]) === chosen);
    },
    syncFailed,
    peer,
    devices,
    device,
    replyTo,
    draft,
    sending,
    sendFailed,
    canSend,
    setDraft,
    setDevice,
    choosePeer,
    sync: () => loadLists(true),
    reply(message: ReceivedText) {
      if (!message.peer || !message.requestId) return;
      setReplyTo(message);
      choosePeer(message.peer, message.deviceId ?? null);
    },
    cancelReply: () => setReplyTo(null),
    async send(): Promise<void> {
      if (!canSend()) return;
      const to = `${peer()}/${device()}`;
      const text = draft();
      const reply = replyTo();
      const idempotencyKey = keys.keyFor({ to, text, replyTo: reply?.requestId ?? null });
      setSending(true);
      setSendFailed(false);
      try {
        if (reply?.requestId) await deps.command("reply", { request: reply.requestId, text, idempotencyKey });
        else await deps.command("send", { to, text, idempotencyKey });
        keys.forget();
        batch(() => {
          setDraft("");
          setReplyTo(null);
        });
        void loadLists(false);
      } catch {
        setSendFailed(true);
      } finally {
        setSending(false);
      }
    },
  };
}

export type DeviceTextsState = ReturnType<typeof createDeviceTexts>;
