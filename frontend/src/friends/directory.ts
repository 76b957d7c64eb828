// The friends directory the composers' "@" mentions read: pages of friends, the user's own
// devices and a friend's shared devices, straight from the friends bridge.
import type { FriendDirectory, MentionDevice, MentionFriend } from "../conversation/seams";
import { friendChat, friendCommand } from "./bridge";
import { itemsOf, textField } from "./workspace/records";

const isNamed = (value: { userId?: unknown; deviceId?: unknown }, key: "userId" | "deviceId") => typeof value[key] === "string";

export const friendDirectory: FriendDirectory = {
  async list(cursor) {
    const answer = await friendCommand("list", cursor ? { cursor, limit: 100 } : { limit: 100 });
    return { items: itemsOf<MentionFriend>(answer).filter((f) => isNamed(f, "userId")), nextCursor: textField(answer, "nextCursor") };
  },
  async ownDevices() {
    const answer = await friendChat("me");
    return itemsOf<MentionDevice>(answer, "devices").filter((d) => isNamed(d, "deviceId"));
  },
  async friendDevices(peer) {
    const answer = await friendCommand("devices.list", { peer });
    return itemsOf<MentionDevice>(answer).filter((d) => isNamed(d, "deviceId"));
  },
};
