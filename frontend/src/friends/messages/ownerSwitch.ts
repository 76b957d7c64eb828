// The messages page's lists belong to the account that loaded them: when the signed-in account
// changes, a tab forgets what it shows and loads again for the new one.
import { onCleanup } from "solid-js";
import { onOwnerChange } from "../../foundation/engine/owner";

/** Calls `reload` after each change of the signed-in account, for the calling component's life. */
export function reloadOnOwnerSwitch(reload: () => void): void {
  // The owner listeners run inside the change's batch: reload once it has settled.
  const stop = onOwnerChange(() => queueMicrotask(reload));
  onCleanup(stop);
}
