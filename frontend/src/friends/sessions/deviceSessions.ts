// The agent sessions of a device thread, derived from its message stream: which session each
// message belongs to, the session list (pending new sessions included), the thread narrowed to a
// session, and which session a new send is bound to once the device answers. Pure functions, so
// the execution controls and the tests share them.
import { isPlainRecord } from "../protocol";
import { timeOf, type FriendMessage } from "../workspace/records";

export const PENDING_PREFIX = "pending:";
export const MAX_LISTED_SESSIONS = 20;
const TITLE_CODE_POINTS = 72;

export interface DeviceSession {
  sessionId: string;
  workspaceId: string | null;
  title: string;
  workspaceName: string;
  updatedAt: number;
  label: string;
  pending?: true;
  requestId?: string;
  clientRequestKey?: string;
}

/** A send of this page that opened a new session and is not yet (or no longer) in the history. */
export interface NewSessionSend {
  id: string;
  text: string;
  createdAt: number;
  workspaceId: string | null;
}

export interface DeriveInput {
  messages: readonly FriendMessage[];
  /** The device owner's account and the device. */
  peerAccount: string;
  deviceId: string;
  defaultWorkspaceId: string | null;
  hidden: Readonly<Record<string, boolean>>;
  targetKey: string;
  newSends: readonly NewSessionSend[];
  untitled: string;
}

export const sessionKey = (targetKey: string, sessionId: string) => `${targetKey}::${sessionId}`;
export const isPendingSession = (sessionId: string | null | undefined) => Boolean(sessionId?.startsWith(PENDING_PREFIX));

/** White space collapsed and trimmed, cut to 72 code points with "…" when longer. */
export function sessionTitle(text: string | undefined): string {
  const flat = (text ?? "").replace(/\s+/g, " ").trim();
  const points = Array.from(flat);
  return points.length > TITLE_CODE_POINTS ? `${points.slice(0, TITLE_CODE_POINTS).join("")}…` : flat;
}

const record = (value: unknown): Record<string, unknown> => (isPlainRecord(value) ? value : {});
const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const source = (message: FriendMessage) => record(message.routing?.source);
const target = (message: FriendMessage) => record(message.routing?.target);
const isEvent = (message: FriendMessage) => message.direction === "event" || message.kind === "event";
const fromAgent = (message: FriendMessage) => source(message).conversationKind === "agent";

/** An incoming message's own session: its agent receipt's, else its agent source's. */
function incomingSession(message: FriendMessage): string | null {
  const agent = record(message.agent);
  if (agent.type === "receipt" && text(agent.sessionId)) return agent.sessionId as string;
  return fromAgent(message) ? text(source(message).sessionId) : null;
}

/** The session each answered request landed in: replyTo → the reply's session. */
export function replySessions(messages: readonly FriendMessage[]): Map<string, string> {
  const landed = new Map<string, string>();
  for (const message of messages) {
    if (message.direction !== "in" || !message.replyTo) continue;
    const session = incomingSession(message);
    if (session) landed.set(message.replyTo, session);
  }
  return landed;
}

/** The session of a message (null when it has none). `landed` is `replySessions` of the thread. */
export function messageSession(message: FriendMessage, landed: ReadonlyMap<string, string>): string | null {
  if (message.direction === "in") return incomingSession(message);
  if (message.direction !== "out") return null;
  const replied = message.requestId ? landed.get(message.requestId) : undefined;
  if (replied) return replied;
  if (message.targetSessionId) return message.targetSessionId;
  const to = target(message);
  return to.mode === "continue" ? text(to.sessionId) : null;
}

/** Whether an outgoing message asked its device for a new session. */
export function opensNewSession(message: FriendMessage): boolean {
  const to = message.routing?.target;
  if (isPlainRecord(to)) return to.mode === "new";
  return message.kind === "device.request" || message.kind === "owner.request";
}

const pad = (n: number) => String(n).padStart(2, "0");
const clockOf = (at: number) => {
  const date = new Date(at);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
};

interface Building {
  sessionId: string;
  workspaceId: string | null;
  workspaceName: string;
  promptTitle: string;
  replySnippet: string;
  updatedAt: number;
  pending?: { requestId?: string; clientRequestKey?: string };
}

/** The sessions of a device thread, newest first, at most 20 (pinned order is the caller's). */
export function deriveDeviceSessions(input: DeriveInput): DeviceSession[] {
  const hidden = (id: string) => Boolean(input.hidden[sessionKey(input.targetKey, id)]);
  const landed = new Map<string, string>();
  // 1. Replies of this device's agent: the session each request landed in.
  for (const message of input.messages) {
    if (message.direction !== "in" || !message.replyTo || !fromAgent(message)) continue;
    const from = source(message);
    const account = text(from.accountId) ?? message.device?.accountId;
    const device = text(from.deviceId) ?? message.device?.deviceId;
    if ((account && account !== input.peerAccount) || (device && device !== input.deviceId)) continue;
    const session = incomingSession(message);
    if (session) landed.set(message.replyTo, session);
  }

  // 2. The user's sends: titles by request, folded into their session or kept as pending ones.
  const titles = new Map<string, string>();
  const fromSends = new Map<string, Building>();
  const pendings = new Map<string, Building>();
  const seenKeys = new Set<string>();
  for (const message of input.messages) {
    if (message.direction !== "out") continue;
    const title = sessionTitle(message.text);
    if (message.requestId) titles.set(message.requestId, title);
    if (message.clientRequestKey) {
      titles.set(message.clientRequestKey, title);
      seenKeys.add(message.clientRequestKey);
    }
    const workspaceId = text(target(message).workspaceId) ?? text(record(message.agent).workspaceId) ?? input.defaultWorkspaceId;
    const at = timeOf(message.createdAt);
    const session = messageSession(message, landed);
    if (session) {
      const held = fromSends.get(session);
      if (!held) fromSends.set(session, { sessionId: session, workspaceId, workspaceName: "", promptTitle: title, replySnippet: "", updatedAt: at });
      else {
        held.promptTitle ||= title;
        held.workspaceId ??= workspaceId;
        held.updatedAt = Math.max(held.updatedAt, at);
      }
      continue;
    }
    const pendingId = message.requestId ?? message.clientRequestKey;
    if (!opensNewSession(message) || !pendingId) continue;
    const sessionId = PENDING_PREFIX + pendingId;
    if (hidden(sessionId)) continue;
    pendings.set(sessionId, {
      sessionId, workspaceId, workspaceName: "", promptTitle: title, replySnippet: "", updatedAt: at,
      pending: { requestId: message.requestId, clientRequestKey: message.clientRequestKey },
    });
  }
  // 3. This page's new-session sends the history does not hold yet.
  for (const send of input.newSends) {
    const sessionId = PENDING_PREFIX + send.id;
    if (seenKeys.has(send.id) || hidden(sessionId)) continue;
    pendings.set(sessionId, {
      sessionId, workspaceId: send.workspaceId ?? input.defaultWorkspaceId, workspaceName: "", promptTitle: sessionTitle(send.text),
      replySnippet: "", updatedAt: send.createdAt, pending: { clientRequestKey: send.id },
    });
  }

  // 4. The confirmed sessions, from the agent's messages; then the ones only sends know.
  const confirmed = new Map<string, Building>();
  for (const message of input.messages) {
    if (message.direction !== "in" || isEvent(message)) continue;
    const session = incomingSession(message);
    if (!session || hidden(session)) continue;
    const from = source(message);
    const workspaceId = text(from.workspaceId) ?? input.defaultWorkspaceId;
    if (!workspaceId) continue;
    const at = timeOf(message.createdAt);
    const prompt = (message.replyTo ? titles.get(message.replyTo) : undefined) || fromSends.get(session)?.promptTitle || "";
    const held = confirmed.get(session);
    if (!held) {
      confirmed.set(session, {
        sessionId: session, workspaceId, workspaceName: text(from.workspaceName) ?? "", promptTitle: prompt,
        replySnippet: sessionTitle(message.text), updatedAt: at,
      });
      continue;
    }
    held.promptTitle ||= prompt;
    if (!held.workspaceName) held.workspaceName = text(from.workspaceName) ?? "";
    if (at >= held.updatedAt) {
      held.updatedAt = at;
      held.replySnippet = sessionTitle(message.text) || held.replySnippet;
    }
  }
  for (const extra of [...fromSends.values(), ...pendings.values()]) {
    if (!confirmed.has(extra.sessionId) && !hidden(extra.sessionId)) confirmed.set(extra.sessionId, extra);
  }

  // 5. Newest first, twenty, with their titles and labels.
  return [...confirmed.values()]
    .sort((a, b) => b.updatedAt - a.updatedAt)
    .slice(0, MAX_LISTED_SESSIONS)
    .map((item) => {
      const title = item.promptTitle || item.replySnippet || item.workspaceName || input.untitled;
      let label = title;
      if (item.workspaceName && item.workspaceName !== title) label += ` · ${item.workspaceName}`;
      if (item.updatedAt) label += ` · ${clockOf(item.updatedAt)}`;
      const session: DeviceSession = {
        sessionId: item.sessionId, workspaceId: item.workspaceId, title, workspaceName: item.workspaceName, updatedAt: item.updatedAt, label,
      };
      if (item.pending) {
        session.pending = true;
        if (item.pending.requestId) session.requestId = item.pending.requestId;
        if (item.pending.clientRequestKey) session.clientRequestKey = item.pending.clientRequestKey;
      }
      return session;
    });
}

/** Pinned sessions first; time order kept within each group. */
export function pinnedFirst(sessions: readonly DeviceSession[], pinned: Readonly<Record<string, boolean>>, targetKey: string): DeviceSession[] {
  const isPinned = (s: DeviceSession) => Boolean(pinned[sessionKey(targetKey, s.sessionId)]);
  return [...sessions.filter(isPinned), ...sessions.filter((s) => !isPinned(s))];
}

export interface SessionChoice {
  sessionId: string | null;
  explicitNew: boolean;
}

/** Outgoing messages of the sends `ids` (by idempotency key or request id) and their request ids. */
function sendsOf(messages: readonly FriendMessage[], ids: ReadonlySet<string>): FriendMessage[] {
  return messages.filter(
    (m) => m.direction === "out" && ((m.clientRequestKey && ids.has(m.clientRequestKey)) || (m.requestId && ids.has(m.requestId))),
  );
}

function withReplies(messages: readonly FriendMessage[], sends: readonly FriendMessage[]): FriendMessage[] {
  const requests = new Set(sends.map((m) => m.requestId).filter((id): id is string => Boolean(id)));
  const chosen = new Set(sends);
  return messages.filter((m) => chosen.has(m) || (m.direction === "in" && m.replyTo !== undefined && requests.has(m.replyTo)));
}

/** The thread narrowed to the choice; events are left out. Only for devices that take sessions. */
export function filterBySession(
  messages: readonly FriendMessage[],
  choice: SessionChoice,
  newSendIds: ReadonlySet<string>,
  hidden: Readonly<Record<string, boolean>>,
  targetKey: string,
): FriendMessage[] {
  const shown = messages.filter((m) => !isEvent(m));
  if (choice.explicitNew) return newSendIds.size ? withReplies(shown, sendsOf(shown, newSendIds)) : [];
  const chosen = choice.sessionId;
  if (chosen && isPendingSession(chosen)) return withReplies(shown, sendsOf(shown, new Set([chosen.slice(PENDING_PREFIX.length)])));
  const landed = replySessions(shown);
  if (chosen) return shown.filter((m) => messageSession(m, landed) === chosen);
  return shown.filter((m) => {
    const session = messageSession(m, landed);
    return !session || !hidden[sessionKey(targetKey, session)];
  });
}

export interface BindInput {
  sessions: readonly DeviceSession[];
  messages: readonly FriendMessage[];
  choice: SessionChoice;
  /** Sends of this target that opened a new session and still wait for their session. */
  newSendIds: ReadonlySet<string>;
  /** Each send's continued session (or "__new__"), by send id. */
  sendTargets: ReadonlyMap<string, string>;
  historyLoaded: boolean;
}

export interface BindResult extends SessionChoice {
  /** Sends whose session is now known: they leave the pending-new set. */
  settled: string[];
}

const NEW_MARK = "__new__";

/** The choice after the sessions, the messages or the choice changed (the four binding rules). */
export function bindNewSession(input: BindInput): BindResult {
  const { sessions, messages, choice } = input;
  const listed = (id: string | null) => Boolean(id && sessions.some((s) => s.sessionId === id));
  const confirmedListed = (id: string | null | undefined): id is string => Boolean(id && !isPendingSession(id) && listed(id));
  const landed = replySessions(messages);
  const newestFirst = [...messages].sort((a, b) => b.seq - a.seq);
  const keep = (settled: string[] = []): BindResult => ({ ...choice, settled });

  // 1. A new-session send of this page found its session.
  if (input.newSendIds.size && sessions.length) {
    const sends = sendsOf(messages, input.newSendIds);
    const byRequest = new Map(sends.filter((m) => m.requestId).map((m) => [m.requestId!, m]));
    for (const message of newestFirst) {
      let send: FriendMessage | undefined;
      let session: string | null = null;
      if (message.direction === "in" && message.replyTo && byRequest.has(message.replyTo)) {
        send = byRequest.get(message.replyTo);
        session = landed.get(message.replyTo) ?? null;
      } else if (sends.includes(message) && message.targetSessionId) {
        send = message;
        session = message.targetSessionId;
      }
      if (!send || !confirmedListed(session)) continue;
      const settled = [send.clientRequestKey, send.requestId].filter((id): id is string => Boolean(id && input.newSendIds.has(id)));
      if (confirmedListed(choice.sessionId)) return keep(settled);
      return { sessionId: session, explicitNew: false, settled };
    }
    if (choice.explicitNew || !choice.sessionId) {
      const first = sessions.find(
        (s) => s.pending && ((s.clientRequestKey && input.newSendIds.has(s.clientRequestKey)) || (s.requestId && input.newSendIds.has(s.requestId))),
      );
      if (first) return { sessionId: first.sessionId, explicitNew: choice.explicitNew, settled: [] };
    }
  }

  // 2. A pending session chosen: its confirmed session once known, else the pending one while listed.
  if (isPendingSession(choice.sessionId)) {
    const id = choice.sessionId!.slice(PENDING_PREFIX.length);
    const send = sendsOf(messages, new Set([id]))[0];
    const session = send ? messageSession(send, landed) : null;
    if (confirmedListed(session)) return { sessionId: session, explicitNew: false, settled: [] };
    if (listed(choice.sessionId)) return keep();
    // The same send listed under its request id once the daemon named it.
    const renamed = sessions.find((s) => s.pending && (s.clientRequestKey === id || s.requestId === id));
    if (renamed) return { ...choice, sessionId: renamed.sessionId, settled: [] };
  }

  // 3. A continued session the device replaced with a new one (it had deleted the old).
  if (confirmedListed(choice.sessionId) && !choice.explicitNew) {
    const continued = newestFirst.find((m) => {
      if (m.direction !== "out") return false;
      const key = m.clientRequestKey ?? "";
      const marked = input.sendTargets.get(key);
      const to = target(m);
      return marked ? marked === choice.sessionId : to.mode === "continue" && to.sessionId === choice.sessionId;
    });
    const answered = continued?.requestId ? landed.get(continued.requestId) : undefined;
    if (answered && answered !== choice.sessionId && confirmedListed(answered)) return { sessionId: answered, explicitNew: false, settled: [] };
  }

  // 4. Otherwise.
  if (choice.explicitNew) return { sessionId: null, explicitNew: true, settled: [] };
  if (choice.sessionId && (listed(choice.sessionId) || !input.historyLoaded)) return keep();
  if (!input.historyLoaded) return keep();
  return { sessionId: sessions[0]?.sessionId ?? null, explicitNew: false, settled: [] };
}

export { NEW_MARK };
