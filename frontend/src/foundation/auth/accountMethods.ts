// The account methods of the sign-in client: each is one account operation, with its answer
// tidied (avatars, wallet figures) and the user cache dropped after a change.
import { callAccountOperation, type AccountCallOptions } from "../cloud/accountOperations";
import { normalizeAvatar } from "../cloud/avatar";
import { backendGatewayResourceUrl, directCloudWrite, resolveInviteLink, unauthenticatedRead } from "../cloud/directRequests";
import { invalidatePointBalanceCache, invalidateUserCache } from "../cloud/gateway";
import { decodeWalletBalance } from "../cloud/wallet";

type Answer = Record<string, unknown>;
type Id = string | number;

const call = <T = Answer>(operation: string, params: Record<string, unknown> = {}, body?: unknown, options?: AccountCallOptions) =>
  callAccountOperation<T>(operation, params, body, options);

function withAvatars<T>(answer: T): T {
  const items = (answer as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return answer;
  return { ...answer, items: items.map((item) => (item && typeof item === "object" ? normalizeAvatar(item as Answer) : item)) };
}

async function changing<T>(pending: Promise<T>): Promise<T> {
  const answer = await pending;
  invalidateUserCache();
  return answer;
}

const present = (value: unknown) => value !== undefined && value !== null && value !== "";

export const accountMethods = {
  getProfile: async () => normalizeAvatar(await call("getProfile")),
  async getPointBalance() {
    const answer = await call("getPointBalance");
    return { ...answer, balance: decodeWalletBalance(answer) };
  },
  invalidatePointBalanceCache,
  async getRechargeProducts(): Promise<unknown[]> {
    const answer = await call<unknown>("getRechargeProducts");
    if (Array.isArray(answer)) return answer;
    const data = (answer as { data?: unknown } | null)?.data;
    return Array.isArray(data) ? data : [];
  },
  createPaymentOrder: (productId: string, channel: string) => call("createPaymentOrder", {}, { productId, channel }),
  getPaymentOrder: (id: Id) => call("getPaymentOrder", { id, t: Date.now() }),
  getBillingStatement({ serviceId, appId, limit, cursor }: { serviceId?: string; appId?: string; limit?: number; cursor?: string } = {}) {
    const params: Record<string, unknown> = {};
    if (present(serviceId)) params.service_id = serviceId;
    if (present(appId)) params.app_id = appId;
    if (typeof limit === "number" && limit > 0 && limit <= 100) params.limit = limit;
    if (present(cursor)) params.cursor = cursor;
    return call("getBillingStatement", params);
  },
  getDeviceSessions: () => call("getDeviceSessions"),
  createQrLoginTicket: (pcName?: string) => call("createQrLoginTicket", {}, { pcName }),
  getQrLoginTicket: (id: Id) => call("getQrLoginTicket", { id, t: Date.now() }),
  // Profile writes go straight to the account service; the cached profile is dropped after them.
  setZuviID: (zuviId: string) => changing(directCloudWrite("PUT", "/api/v1/user/zuvi-id", { zuvi_id: zuviId })),
  updateNickname: (nickname: string) => changing(directCloudWrite("PATCH", "/api/v1/user/profile", { nickname })),
  async uploadAvatar(file: Blob) {
    const form = new FormData();
    form.append("avatar", file);
    return normalizeAvatar(await changing(directCloudWrite<Answer>("POST", "/api/v1/user/avatar/upload", form)));
  },
  follow: (userId: Id, message?: string) => changing(call("follow", {}, { userId, message })),
  unfollow: (userId: Id) => changing(call("unfollow", {}, { userId })),
  getRelationships: async (type?: string, cursor: Id = 0, limit = 20, targetUserId?: Id) =>
    withAvatars(await call("getRelationships", { type, cursor, limit, target_user_id: targetUserId })),
  searchUsers: async (q: string, type = "zuvi_id", cursor: Id = 0, limit = 20) =>
    withAvatars(await call("searchUsers", { q, type, cursor, limit }, undefined, { profile: "web" })),
  getOtherProfile: (id: Id) => call("getOtherProfile", { id }, undefined, { profile: "web" }),
  getNotifications: async (cursor: Id = 0, limit = 20) => withAvatars(await call("getNotifications", { cursor, limit })),
  getCardConversations: async (box?: string) => withAvatars(await call("getCardConversations", { box })),
  getCardsWith: (id: Id) => call("getCardsWith", { id }),
  sendCard: (card: Answer) => call("sendCard", {}, card),
  markCardsReadWith: (peerId: Id) => call("markCardsReadWith", {}, { peerId }),
  markCardRead: (id: Id) => call("markCardRead", { id }),
  acceptCard: (id: Id) => call("acceptCard", { id }),
  declineCard: (id: Id) => call("declineCard", { id }),
  dismissCard: (id: Id) => call("dismissCard", { id }),
  getCard: (id: Id) => call("getCard", { id }),
  getCardBadge: () => call("getCardBadge"),
  createInviteLink: (options?: Answer) => call("createInviteLink", {}, options ?? {}),
  claimInviteLink: (ticket: string) => changing(call("claimInviteLink", {}, { ticket })),
  resolveInviteLink: (id: string) => resolveInviteLink<Answer>(id),
  getFollowRequests: async (box?: string) => withAvatars(await call("getFollowRequests", { box })),
  approveFollowRequest: (id: Id) => changing(call("approveFollowRequest", { id })),
  declineFollowRequest: (id: Id) => changing(call("declineFollowRequest", { id })),
  withdrawFollowRequest: (id: Id) => changing(call("withdrawFollowRequest", { id })),
  getRelationship: (id: Id) => call("getRelationship", { id }),
  getPresence: (id: Id) => call("getPresence", { id }),
  blockUser: (userId: Id) => changing(call("blockUser", {}, { userId })),
  unblockUser: (userId: Id) => changing(call("unblockUser", {}, { userId })),
  getBlocks: async () => withAvatars(await call("getBlocks")),
  removeFollower: (userId: Id) => changing(call("removeFollower", {}, { userId })),
  deleteFriend: (userId: Id) => changing(call("deleteFriend", {}, { userId })),
  setRemark: (userId: Id, remark: string) => changing(call("setRemark", {}, { userId, remark })),
  updatePrivacy: (fields: Answer) => changing(call("updatePrivacy", {}, fields)),
  getNewSessionPromptTips: (revision = 0) => call("getNewSessionPromptTips", revision > 0 ? { revision } : {}),
  getSupportContact: () => unauthenticatedRead<Answer>("/api/v1/user/help-center/customer-service"),
  backendGatewayResourceUrl,
};
