// Fills the seams the friends area serves: the sidebar's unread badge, the reception status of
// sessions run for friends, the view of a friend session (its reception status until the
// friends conversation view lands), the friends directory behind "@" mentions and the app
// pane's friends pane, which is handed the peer the workspace asks for; the model picker the
// friends composer offers for a device's execution catalog; the file transfer's voice
// conversion, microphone error texts and the daemon's opener; and the workspace recents and the
// engine's models the group settings offer.
import type { JSX } from "solid-js";
import { openExternalTarget } from "../../apps";
import { homeSelection } from "../../conversation/homeModel";
import { ModelPicker } from "../../conversation/pickers";
import { workspaceStoreSeam } from "../../conversation/seams/workspaceSeams";
import { detectPlatform } from "../../foundation/chrome/platform";
import { translate } from "../../foundation/i18n";
import { blobToWav16k, MicErrorHandler, micErrorCode } from "../../conversation/voice";
import { friendDirectorySeam, friendsConversationViewSeam, receptionSeam } from "../../conversation/seams/friendsSeams";
import { friendDirectory, friendFileSeam, FriendsPane, ReceptionStatus, useFriendUnreadCounter } from "../../friends";
import { friendLocalChoicesSeam, friendModelPickerSeam, type FriendModelPickerProps } from "../../friends/seams";
import { friendsPaneSeam, friendUnreadSeam } from "../../workspace/seams";

friendUnreadSeam.fill({ useFriendUnreadCounter });
receptionSeam.fill({ ...receptionSeam.get(), ReceptionStatus });
friendsConversationViewSeam.fill((props: { sessionId: string; standalone: boolean }): JSX.Element => <ReceptionStatus sessionId={props.sessionId} />);

friendDirectorySeam.fill(friendDirectory);
friendsPaneSeam.fill((props) => <FriendsPane peer={() => props.peerRequest?.peerId ?? null} />);

friendFileSeam.fill({
  toWav16k: (blob) => blobToWav16k(blob),
  reportMicError: (error, notify) =>
    void new MicErrorHandler({ translate, notify, appendHelp: notify, platform: detectPlatform() }).handle(micErrorCode(error)),
  openExternal: (action, path) => openExternalTarget(action, path),
  // The app has no file view of its own yet: a local file opens in the system's default app.
  openLocalFile: (path) => openExternalTarget("default-app", path),
});
friendModelPickerSeam.fill(ModelPicker as unknown as (props: FriendModelPickerProps) => JSX.Element);
friendLocalChoicesSeam.fill({
  workspaceRecents: () => workspaceStoreSeam.get().recents(),
  // The home page's catalog: one load for the window, shared with the composers' pickers.
  async loadModels() {
    if (homeSelection.catalogStatus() !== "ready") await homeSelection.loadModelCatalog();
    return { models: homeSelection.models(), providers: homeSelection.providers() };
  },
});
