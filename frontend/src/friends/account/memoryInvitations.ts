// The memory-bank invitations the notifications bells show, loaded by the first bell mounted,
// then every 15 s and whenever the window gains focus, until the last bell goes.
import { createSignal } from "solid-js";
import { agentApi } from "../../foundation/engine/agentApi";

export interface MemoryInvitation {
  id: string;
  owner: string;
  role: string;
  mission?: string;
  created_at?: string;
}

export const INVITATION_RELOAD_MS = 15_000;

const [invitations, setInvitations] = createSignal<MemoryInvitation[]>([]);
export { invitations };

/** The bank's name: its mission, else the id after its first ":". */
export function bankName(invitation: MemoryInvitation): string {
  if (invitation.mission) return invitation.mission;
  const colon = invitation.id.indexOf(":");
  return colon === -1 ? invitation.id : invitation.id.slice(colon + 1);
}

function invitationsOf(answer: unknown): MemoryInvitation[] | null {
  const list = Array.isArray(answer) ? answer : (answer as { items?: unknown } | null)?.items;
  if (!Array.isArray(list)) return null;
  return list.filter((item): item is MemoryInvitation => !!item && typeof item.id === "string" && typeof item.owner === "string").map((item) => ({ ...item, role: String(item.role ?? "") }));
}

/** Loads the list again; a failure keeps the previous one. */
export async function reloadInvitations(): Promise<void> {
  try {
    const list = invitationsOf(await agentApi.memoryGrantsPending!());
    if (list) setInvitations(list);
  } catch {
    // Keep what was shown.
  }
}

/** Drops an answered invitation at once, so it leaves the list before the reload. */
export function forgetInvitation(id: string): void {
  setInvitations((now) => now.filter((item) => item.id !== id));
}

let holders = 0;
let stop: (() => void) | null = null;

/** A bell's hold on the shared loading; the answer releases it. */
export function holdInvitations(): () => void {
  holders += 1;
  if (holders === 1) {
    void reloadInvitations();
    const timer = setInterval(() => void reloadInvitations(), INVITATION_RELOAD_MS);
    const onFocus = () => void reloadInvitations();
    window.addEventListener("focus", onFocus);
    stop = () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) {
      stop?.();
      stop = null;
    }
  };
}
