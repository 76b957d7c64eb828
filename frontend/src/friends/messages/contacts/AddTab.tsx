// The add tab: claiming an invitation (a code or link, or a mobile number after the human check),
// the friend requests, the user's invitation card, and the invitation and block lists.
import { createSignal, type JSX } from "solid-js";
import { ownerGeneration } from "../../../foundation/engine/owner";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge";
import { isMobileNumber } from "../../protocol";
import { HumanCheckHost } from "../../sharing/HumanCheckDialog";
import { requestHumanProof } from "../../sharing/humanCheck";
import { messagesPageText, messagesPageTexts, type MessagesPageTextKey } from "../messagesPageTexts";
import { BlockList } from "./BlockList";
import { FriendRequests } from "./FriendRequests";
import { InviteHistory } from "./InviteHistory";
import { MyInviteCard } from "./MyInviteCard";

/** The toast for an `add` answer's status: `pendingSent` while the request waits, else the status's own text. */
export function addStatusText(status: unknown): string {
  if (status === "pending") return messagesPageText("pendingSent");
  return typeof status === "string" && Object.hasOwn(messagesPageTexts, status) ? messagesPageText(status as MessagesPageTextKey) : messagesPageText("accepted");
}

export function AddTab(): JSX.Element {
  const [token, setToken] = createSignal("");
  const [busy, setBusy] = createSignal(false);
  const [changes, setChanges] = createSignal(0);
  const changed = () => setChanges((n) => n + 1);

  async function claim() {
    const value = token().trim();
    if (!value || busy()) return;
    setBusy(true);
    try {
      if (isMobileNumber(value)) {
        const generation = ownerGeneration();
        const proof = await requestHumanProof("friend.phone", value);
        if (!proof) return;
        await friendCommand("invite.phone", { phone: value, humanProof: proof });
        // A confirmation for an account the user already left would be about someone else.
        if (ownerGeneration() !== generation) return;
        showToast(messagesPageText("phoneSubmitted"), "success");
      } else {
        const answer = (await friendCommand("add", { invite: value })) as { status?: unknown } | null;
        showToast(addStatusText(answer?.status), "success");
      }
      setToken("");
      changed();
    } catch {
      showToast(messagesPageText("error"), "error");
    } finally {
      setBusy(false);
    }
  }

  return (
    <div class="flex flex-col gap-6" data-messages-tab-body="add">
      <form
        class="flex flex-col gap-1.5"
        onSubmit={(event) => {
          event.preventDefault();
          void claim();
        }}
      >
        <label class="text-xs font-semibold" for="messages-add-token">
          {messagesPageText("token")}
        </label>
        <div class="flex gap-2">
          <input
            id="messages-add-token"
            class="h-8 min-w-0 flex-1 rounded-md bg-panel px-2 text-sm outline-none ring-1 ring-panel-3 focus:ring-accent"
            placeholder={messagesPageText("token")}
            autocomplete="off"
            spellcheck={false}
            value={token()}
            onInput={(event) => setToken(event.currentTarget.value)}
            data-add-token=""
          />
          <Button size="md" variant="primary" type="submit" disabled={busy() || token().trim() === ""}>
            {messagesPageText("claim")}
          </Button>
        </div>
        <p class="text-xs text-muted">{messagesPageText("permissionsHint")}</p>
      </form>
      <FriendRequests changes={changes} />
      <MyInviteCard onChanged={changed} />
      <InviteHistory changes={changes} />
      <BlockList />
      <HumanCheckHost />
    </div>
  );
}
