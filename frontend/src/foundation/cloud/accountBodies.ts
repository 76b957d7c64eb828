// The JSON body each account write sends, from the frontend's argument object. Operations not
// listed send their arguments unchanged. Snake-case names are accepted too, so a caller that
// already speaks the service's names is not broken.
type Args = Record<string, unknown>;

const pick = (args: Args, camel: string, snake: string) => args[camel] ?? args[snake];
const userId = (args: Args) => ({ user_id: pick(args, "userId", "user_id") });

const MAPPERS: Record<string, (args: Args, profile?: string) => unknown> = {
  createPaymentOrder: (args) => ({ productId: args.productId, channel: args.channel }),
  createQrLoginTicket: (args) => (args.pcName ? { pcName: args.pcName } : {}),
  setZuviID: (args) => ({ zuvi_id: pick(args, "zuviId", "zuvi_id") }),
  updateNickname: (args) => ({ nickname: args.nickname }),
  follow: (args) => {
    const message = args.message;
    return message === undefined || message === null || message === "" ? userId(args) : { ...userId(args), message };
  },
  unfollow: userId,
  blockUser: userId,
  unblockUser: userId,
  removeFollower: userId,
  deleteFriend: userId,
  setRemark: (args) => ({ ...userId(args), remark: args.remark }),
  markCardsReadWith: (args) => ({ peer_id: pick(args, "peerId", "peer_id") }),
  claimInviteLink: (args) => ({ ticket: args.ticket }),
  sendCard: (args, profile) =>
    profile === "mobile"
      ? {
          to: args.to,
          type: args.type,
          text: args.text ?? "",
          payload: args.payload ?? "",
          expires_in: pick(args, "expiresIn", "expires_in") ?? 0,
        }
      : args,
};

export function mapAccountBody(operation: string, args: unknown, profile?: string): unknown {
  const mapper = Object.hasOwn(MAPPERS, operation) ? MAPPERS[operation] : undefined;
  if (!mapper || args === undefined || args === null || typeof args !== "object") return args;
  return mapper(args as Args, profile);
}
