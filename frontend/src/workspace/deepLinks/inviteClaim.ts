// Sends the friend request of an invite link and says how it went.
import type { ToastLevel } from "../../foundation/ui";
import { currentLanguage, translate } from "../../foundation/i18n";
import { friendCommand } from "../../friends/bridge";
import { friendText, type FriendTextKey } from "../../friends/texts";

/** The friends text of the status the "add" command answered: "accepted" when both sides are
 * friends at once, else the sent request (waiting for the other side). */
function statusText(status: unknown): string {
  const key: FriendTextKey = status === "accepted" ? "accepted" : "requestSent";
  return friendText(currentLanguage(), key);
}

function failureText(error: unknown): string {
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 401) return translate("invite.loginRequired");
  if (status === 404 || status === 410) return translate("invite.invalid");
  return translate("invite.failed");
}

export async function claimInvite(token: string, toast: (text: string, level: ToastLevel) => void): Promise<void> {
  try {
    const answer = (await friendCommand("add", { invite: token })) as { status?: unknown } | null;
    toast(statusText(answer?.status), "success");
  } catch (error) {
    toast(failureText(error), "error");
  }
}
