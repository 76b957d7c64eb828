// The cloud account operations by name: method, service and path, plus the body each sends.
import { mapAccountBody } from "./accountBodies";
import { gatewayRequest } from "./gateway";

type Params = Record<string, unknown>;
interface AccountOperation {
  method: "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
  service: "account" | "server";
  path(params: Params): string;
}

const U = "/api/v1/user";
const B = "/api/v1/billing";
const Q = "/api/v1/auth/qr/ticket";
const enc = (params: Params, name = "id") => encodeURIComponent(String(params[name] ?? ""));
const query = (params: Params, names: string[]) => {
  const present = names.filter((name) => params[name] !== undefined && params[name] !== null);
  return present.length ? `?${present.map((name) => `${name}=${encodeURIComponent(String(params[name]))}`).join("&")}` : "";
};
const op = (method: AccountOperation["method"], path: (p: Params) => string, service: AccountOperation["service"] = "account") => ({ method, service, path });
const fixed = (method: AccountOperation["method"], path: string) => op(method, () => path);

export const ACCOUNT_OPERATIONS: Readonly<Record<string, AccountOperation>> = Object.freeze({
  getSupportContact: fixed("GET", `${U}/help-center/customer-service`),
  getProfile: fixed("GET", `${U}/profile`),
  updateNickname: fixed("PATCH", `${U}/profile`),
  setZuviID: fixed("PUT", `${U}/zuvi-id`),
  uploadAvatar: fixed("POST", `${U}/avatar/upload`),
  getOtherProfile: op("GET", (p) => `${U}/${enc(p)}/profile`),
  updatePrivacy: fixed("PUT", `${U}/privacy`),
  getNewSessionPromptTips: op("GET", (p) => `/api/v1/prompt-tips/new-session${query(p, ["revision"])}`, "server"),
  getPointBalance: fixed("GET", `${U}/points`),
  getRechargeProducts: fixed("GET", `${B}/recharge-products`),
  createPaymentOrder: fixed("POST", `${B}/payment-orders`),
  getPaymentOrder: op("GET", (p) => `${B}/payment-orders/${enc(p)}${query(p, ["t"])}`),
  getBillingStatement: op("GET", (p) => `${B}/statement${query(p, ["service_id", "app_id", "limit", "cursor"])}`),
  getDeviceSessions: fixed("GET", "/api/v1/device-sessions"),
  createQrLoginTicket: fixed("POST", Q),
  getQrLoginTicket: op("GET", (p) => `${Q}/${enc(p)}${query(p, ["t"])}`),
  follow: fixed("POST", `${U}/follow`),
  unfollow: fixed("DELETE", `${U}/follow`),
  getRelationships: op("GET", (p) => `${U}/relationships${query(p, ["type", "cursor", "limit", "target_user_id"])}`),
  searchUsers: op("GET", (p) => `${U}/search${query(p, ["q", "type", "cursor", "limit"])}`),
  getNotifications: op("GET", (p) => `${U}/notifications${query(p, ["cursor", "limit"])}`),
  getFollowRequests: op("GET", (p) => `${U}/follow-requests${query(p, ["box"])}`),
  approveFollowRequest: op("POST", (p) => `${U}/follow-requests/${enc(p)}/approve`),
  declineFollowRequest: op("POST", (p) => `${U}/follow-requests/${enc(p)}/decline`),
  withdrawFollowRequest: op("DELETE", (p) => `${U}/follow-requests/${enc(p)}`),
  getRelationship: op("GET", (p) => `${U}/relationship/${enc(p)}`),
  getPresence: op("GET", (p) => `${U}/presence/${enc(p)}`),
  blockUser: fixed("POST", `${U}/block`),
  unblockUser: fixed("DELETE", `${U}/block`),
  getBlocks: fixed("GET", `${U}/blocks`),
  removeFollower: fixed("DELETE", `${U}/follower`),
  deleteFriend: fixed("DELETE", `${U}/friend`),
  setRemark: fixed("PUT", `${U}/remark`),
  getCardConversations: op("GET", (p) => `${U}/cards/conversations${query(p, ["box"])}`),
  getCardsWith: op("GET", (p) => `${U}/cards/with/${enc(p)}`),
  sendCard: fixed("POST", `${U}/cards`),
  markCardsReadWith: fixed("POST", `${U}/cards/read-with`),
  markCardRead: op("POST", (p) => `${U}/cards/${enc(p)}/read`),
  acceptCard: op("POST", (p) => `${U}/cards/${enc(p)}/accept`),
  declineCard: op("POST", (p) => `${U}/cards/${enc(p)}/decline`),
  dismissCard: op("POST", (p) => `${U}/cards/${enc(p)}/dismiss`),
  getCard: op("GET", (p) => `${U}/cards/${enc(p)}`),
  getCardBadge: fixed("GET", `${U}/cards/badge`),
  createInviteLink: fixed("POST", `${U}/invite-links`),
  claimInviteLink: fixed("POST", `${U}/invite-links/claim`),
  resolveInviteLink: op("GET", (p) => `/api/v1/public/invite-links/${enc(p)}`),
});

export interface AccountCallOptions {
  /** The client profile the request speaks for ("web", "mobile"); sent as "X-Zuvi-Profile". */
  profile?: string;
  signal?: AbortSignal;
}

// With the "web" profile these two take their parameters as the web client writes them: every
// search parameter present. Values are still percent-encoded so an id can never reach another
// path (for the ids and numbers used the text is the same).
const WEB_PATHS: Record<string, (params: Params) => string> = {
  searchUsers: (p) =>
    `${U}/search?q=${encodeURIComponent(String(p.q ?? ""))}` +
    ["type", "cursor", "limit"].map((name) => `&${name}=${encodeURIComponent(String(p[name] ?? ""))}`).join(""),
  getOtherProfile: (p) => `${U}/${enc(p)}/profile`,
};

export function accountOperationPath(operation: string, params: Params = {}, profile?: string): string {
  const entry = Object.hasOwn(ACCOUNT_OPERATIONS, operation) ? ACCOUNT_OPERATIONS[operation] : undefined;
  if (!entry) throw new Error("account_operation_unsupported");
  if (profile === "web" && Object.hasOwn(WEB_PATHS, operation)) return WEB_PATHS[operation]!(params);
  return entry.path(params);
}

export function callAccountOperation<T = unknown>(
  operation: string,
  params: Params = {},
  body?: unknown,
  options: AccountCallOptions = {},
): Promise<T> {
  const path = accountOperationPath(operation, params, options.profile);
  const { method } = ACCOUNT_OPERATIONS[operation]!;
  const mapped = mapAccountBody(operation, body, options.profile);
  return gatewayRequest<T>(
    `/gateway${path}`,
    {
      method,
      body: mapped === undefined ? undefined : JSON.stringify(mapped),
      headers: options.profile ? { "X-Zuvi-Profile": options.profile } : undefined,
      signal: options.signal,
    },
    operation,
  );
}
