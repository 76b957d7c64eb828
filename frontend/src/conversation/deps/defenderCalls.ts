// The engine calls behind the Defender offer, the consent panel and the receipt list.
import { agentApi } from "../../foundation/engine";
import type { DefenderAnswer, DefenderOffer, DefenderRequest } from "./defenderConsent";

export const fetchDefenderOffer = (id: string): Promise<DefenderOffer> => agentApi.defenderOffer!(id) as Promise<DefenderOffer>;
export const addDefenderExclusion = (id: string, request: DefenderRequest): Promise<DefenderAnswer> =>
  agentApi.defenderAdd!(id, request) as Promise<DefenderAnswer>;
export const revokeDefenderExclusion = (id: string, request: DefenderRequest): Promise<DefenderAnswer> =>
  agentApi.defenderRevoke!(id, request) as Promise<DefenderAnswer>;
