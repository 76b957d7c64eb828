// Whose prepared sessions these are: the services the window talks to and the home state's
// account scope. Without an account scope there is no owner and nothing is prepared.
import { accountApiBaseUrl, agentBaseUrl, daemonBaseUrl } from "../../foundation/bridge";
import { createSeam } from "../seams/seam";

/** The home state's account scope ("<environment>|<user id>"), or null while none is known. */
export const homeAccountScopeSeam = createSeam<() => string | null>(
  "homeAccountScope",
  "function",
  "the home state's account scope",
  () => null,
);

export function promptOwnerKey(scope: string | null | undefined = homeAccountScopeSeam.get()()): string | null {
  if (typeof scope !== "string" || scope === "") return null;
  return JSON.stringify([daemonBaseUrl(), agentBaseUrl(), accountApiBaseUrl(), scope]);
}
