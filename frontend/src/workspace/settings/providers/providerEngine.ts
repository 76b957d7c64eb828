// The providers section's engine calls: the list and OAuth ports over `agentApi`, and the
// actions whose errors follow the credential rule (a 409 "credential.superseded" means another
// credential took over: refresh the provider's account caches, then the lists).
import { providerCaches } from "../../../conversation/session";
import { agentApi } from "../../../foundation/engine";
import { forgetSelection, reloadProviderLists, type ProviderListPorts } from "./providerLists";
import type { DependencyState, OAuthSignInPorts, OAuthStatus } from "./oauthSignIn";

/** Where the OAuth dialog learns the state of the sign-in runtime ("bun"); the dependency store supplies it. */
export type DependencyWatch = (onChange: (state: DependencyState) => void) => () => void;

const neverReady: DependencyWatch = () => () => undefined;
let dependencyWatch: DependencyWatch = neverReady;
/** The dependency store registers how to watch the sign-in runtime. */
export function provideSignInDependencyWatch(watch: DependencyWatch): () => void {
  dependencyWatch = watch;
  return () => {
    if (dependencyWatch === watch) dependencyWatch = neverReady;
  };
}

export const providerListPorts: ProviderListPorts = {
  listProviders: () => agentApi.listProviders!(),
  listModels: () => agentApi.listModels!(),
  refreshModels: (body) => agentApi.refreshModels!(body),
  getProviderModelSelection: (providerId) => agentApi.getProviderModelSelection!(providerId),
};

export const isSuperseded = (error: unknown): boolean =>
  (error as { status?: number; code?: string } | null)?.status === 409 && (error as { code?: string }).code === "credential.superseded";

export function oauthPorts(): OAuthSignInPorts {
  return {
    start: (id) => agentApi.startProviderOauth!(id) as Promise<OAuthStatus>,
    status: (id) => agentApi.getProviderOauthStatus!(id) as Promise<OAuthStatus>,
    cancel: (id) => agentApi.cancelProviderOauth!(id),
    submitCode: (id, code) => agentApi.submitProviderOauthCode!(id, code),
    watchDependency: (onChange) => dependencyWatch(onChange),
    refreshAccountCaches: (id) => void providerCaches().refresh(id).catch(() => undefined),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

/**
 * Disconnects a provider and reloads the lists. A superseded credential refreshes the caches and
 * reloads before the error goes on to the caller, which shows it as a toast.
 */
export async function disconnectProvider(providerId: string, ports: ProviderListPorts = providerListPorts): Promise<void> {
  try {
    await agentApi.disconnectProvider!(providerId);
  } catch (error) {
    if (isSuperseded(error)) {
      await providerCaches().refresh(providerId).catch(() => undefined);
      await reloadProviderLists(ports).catch(() => undefined);
    }
    throw error;
  }
  forgetSelection(providerId);
  await reloadProviderLists(ports);
}
