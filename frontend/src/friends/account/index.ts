// The friends' account pieces: avatars, the peer menu, the account row, the friend picker and
// other users' profiles.
export { AccountRow, PROFILE_DISPLAY_EVENT, type AccountRowServices } from "./AccountRow";
export { FriendPicker } from "./FriendPicker";
export { PeerAvatar } from "./PeerAvatar";
export { PeerMenu } from "./PeerMenu";
export { prepareAvatarFile } from "./prepareAvatar";
export { cachedOtherProfile, loadOtherProfile, shortUserId, userNameCache } from "./otherProfiles";
export { openUserCard, UserNameButton } from "./UserCard";
export { NotificationBell } from "./NotificationBell";
export { ProfilePage } from "./profile/ProfilePage";
export type { QrCodeView } from "./profile/RechargeView";
