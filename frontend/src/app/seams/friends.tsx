// Fills the seams the friends area serves: the sidebar's unread badge, the reception status of
// sessions run for friends, the view of a friend session (its reception status until the
// friends conversation view lands), the friends directory behind "@" mentions and the app
// pane's friends pane, which is handed the peer the workspace asks for; and the model picker the
// friends composer offers for a device's execution catalog.
import type { JSX } from "solid-js";
import { ModelPicker } from "../../conversation/pickers";
import { friendDirectorySeam, friendsConversationViewSeam, receptionSeam } from "../../conversation/seams/friendsSeams";
import { friendDirectory, FriendsPane, ReceptionStatus, useFriendUnreadCounter } from "../../friends";
import { friendModelPickerSeam, type FriendModelPickerProps } from "../../friends/seams";
import { friendsPaneSeam, friendUnreadSeam } from "../../workspace/seams";

friendUnreadSeam.fill({ useFriendUnreadCounter });
receptionSeam.fill({ ...receptionSeam.get(), ReceptionStatus });
friendsConversationViewSeam.fill((props: { sessionId: string; standalone: boolean }): JSX.Element => <ReceptionStatus sessionId={props.sessionId} />);

friendDirectorySeam.fill(friendDirectory);
friendsPaneSeam.fill((props) => <FriendsPane peer={() => props.peerRequest?.peerId ?? null} />);
friendModelPickerSeam.fill(ModelPicker as unknown as (props: FriendModelPickerProps) => JSX.Element);
