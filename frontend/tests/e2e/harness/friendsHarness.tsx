// Friends views for browser tests: the notice for pending sends that cannot be restored.
import { PendingRestoreNotice } from "../../../src/friends/pending/PendingRestoreNotice";
import { conversation } from "./conversationHarness";

conversation.registerView("pendingRestoreNotice", () => (
  <div class="min-h-screen bg-canvas p-4 text-fg">
    <PendingRestoreNotice />
  </div>
));
