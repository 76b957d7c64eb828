// Deep links the shell hands to the workspace: a card link opens the messages page on that card,
// an invite link asks to send a friend request. The shell both emits a link and parks it in its
// pending slot (for a page that starts later), so a page that got the event also empties the slot:
// otherwise a reload would act on the same link again.
import { DESKTOP_COMMANDS, invokeDesktop, listenShellEvent, SHELL_EVENTS } from "../../foundation/bridge";
import { isInviteToken } from "../../friends/protocol";

const CARD_LINK = /^(?:zuvi|tovu):\/\/card\/([^/?#]+)/;
const INVITE_LINK = /^(?:zuvi|zuviapp|tovu):\/\/invite\/([A-Za-z0-9_-]{43})$/;

export type DeepLinkAction = { kind: "card"; path: string } | { kind: "invite"; token: string };

/** What a link asks for, or null for anything else (malformed links included). */
export function readDeepLink(link: unknown): DeepLinkAction | null {
  if (typeof link !== "string") return null;
  const text = link.trim();
  const card = CARD_LINK.exec(text);
  if (card) {
    try {
      return { kind: "card", path: `/messages?card=${encodeURIComponent(decodeURIComponent(card[1]!))}` };
    } catch {
      return null;
    }
  }
  const invite = INVITE_LINK.exec(text);
  if (invite && isInviteToken(invite[1])) return { kind: "invite", token: invite[1]! };
  return null;
}

async function takePendingLink(): Promise<unknown> {
  try {
    const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.getPendingDeepLink);
    return pending ? await pending : null;
  } catch {
    return null;
  }
}

/**
 * Listens for deep links and takes the one parked before the page started. Returns the stop
 * function; outside the desktop shell nothing arrives.
 */
export function startDeepLinkListener(handle: (link: string) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  const deliver = (link: unknown) => {
    if (!stopped && typeof link === "string" && link.trim() !== "") handle(link);
  };

  void (async () => {
    try {
      const stop = await listenShellEvent<unknown>(SHELL_EVENTS.desktopDeepLink, (payload) => {
        deliver(payload);
        // The shell parked this link as well; take it out so a reload does not replay it, and
        // act on the slot only when it holds a different, newer link.
        void takePendingLink().then((parked) => {
          if (parked !== payload) deliver(parked);
        });
      });
      if (stopped) stop();
      else unlisten = stop;
    } catch {
      // no subscription: links then arrive only through the pending slot at the next start
    }
    deliver(await takePendingLink());
  })();

  return () => {
    stopped = true;
    unlisten?.();
  };
}
