// The shell asks the page before a page or one of its frames may use the microphone, camera,
// screen, device list or clipboard. The page grants at once what its own code announced just
// before asking; anything else goes to the window's asker (which shows the user who asks), and
// without one it is denied. An unanswered request is denied by the shell.
import { emitShellEvent, listenShellEvent, type ShellUnlisten } from "./shell";

export const PERMISSION_REQUEST_EVENT = "zuvi://permission-request";
export const PERMISSION_ANSWER_EVENT = "zuvi://permission-answer";
/** How long an announcement of the page's own request stays good. */
export const OWN_REQUEST_WINDOW_MS = 5_000;

export type PermissionKind = "microphone" | "camera" | "camera-microphone" | "display" | "device-info" | "clipboard";
export type PermissionAsker = (kind: PermissionKind) => Promise<boolean>;

const KINDS = new Set<string>(["microphone", "camera", "camera-microphone", "display", "device-info", "clipboard"]);
const announced: Array<{ kind: PermissionKind; until: number }> = [];
let asker: PermissionAsker | null = null;

/** Announces that this page's own code is about to ask for `kind`: that one request is granted. */
export function expectOwnMediaRequest(kind: PermissionKind, now = Date.now()): void {
  announced.push({ kind, until: now + OWN_REQUEST_WINDOW_MS });
}

function takeAnnouncement(kind: PermissionKind, now: number): boolean {
  for (let index = announced.length - 1; index >= 0; index -= 1) if (announced[index]!.until < now) announced.splice(index, 1);
  const index = announced.findIndex((entry) => entry.kind === kind);
  if (index < 0) return false;
  announced.splice(index, 1);
  return true;
}

/** Sets who asks the user; answers the function that removes it again. */
export function setPermissionAsker(next: PermissionAsker): () => void {
  asker = next;
  return () => {
    if (asker === next) asker = null;
  };
}

/** Decides one request: the page's own announced request, else the asker, else no. */
export async function decidePermission(kind: unknown, now = Date.now()): Promise<boolean> {
  if (typeof kind !== "string" || !KINDS.has(kind)) return false;
  if (takeAnnouncement(kind as PermissionKind, now)) return true;
  if (!asker) return false;
  try {
    return (await asker(kind as PermissionKind)) === true;
  } catch {
    return false;
  }
}

/** Answers the shell's permission requests for this window. */
export function startPermissionRequests(): Promise<ShellUnlisten> {
  return listenShellEvent<{ id?: unknown; kind?: unknown }>(PERMISSION_REQUEST_EVENT, (payload) => {
    const id = payload?.id;
    if (typeof id !== "string" || id === "") return;
    void decidePermission(payload?.kind).then((granted) => emitShellEvent(PERMISSION_ANSWER_EVENT, { id, granted }));
  });
}

export function resetPermissionRequestsForTests(): void {
  announced.length = 0;
  asker = null;
}
