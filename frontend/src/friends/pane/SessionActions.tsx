// A device session's pin / unpin and clean buttons, as the session menu and the side panel show
// them beside the session.
import { currentLanguage } from "../../foundation/i18n";
import { friendText } from "../texts";
import type { FriendsController } from "../workspace/friendsController";

export function SessionActions(props: { controller: FriendsController; conversation: string; sessionId: string }) {
  const x = props.controller.execution;
  const pinned = () => x.isSessionPinned(props.conversation, props.sessionId);
  const pinLabel = () => friendText(currentLanguage(), pinned() ? "unpinItem" : "pinItem");
  const cleanLabel = () => friendText(currentLanguage(), "cleanSession");
  return (
    <>
      <button type="button" class="fc-session-action" title={pinLabel()} aria-label={pinLabel()} onClick={() => x.togglePinSession(props.conversation, props.sessionId)}>
        {pinned() ? "★" : "☆"}
      </button>
      <button type="button" class="fc-session-action fc-danger" title={cleanLabel()} aria-label={cleanLabel()} onClick={() => x.cleanSession(props.conversation, props.sessionId)}>
        ×
      </button>
    </>
  );
}
