// The providers section's engine calls: the list and OAuth ports over `agentApi`, and the
// actions whose errors follow the credential rule (a 409 "credential.superseded" means another
// credential took over: refresh the provider's account caches, then the lists).
import { createEffect, createRoot } from "solid-js";
import { providerCaches } from "../../../conversation/session";
import { agentApi } from "../../../foundation/engine";
import { dependencyStoreSeam } from "../sectionSeams";
import type { CustomProviderPorts } from "./customProviders";
import { forgetSelection, reloadProviderLists, type ProviderListPorts } from "./providerLists";
import type { DependencyState, OAuthSignInPorts, OAuthStatus } from "./oauthSignIn";

/** Where the OAuth dialog learns the state of the sign-in runtime; answers the unsubscribe. */
export type DependencyWatch = (onChange: (state: DependencyState) => void) => () => void;

/** The dependency that runs provider sign-ins. */
export const SIGN_IN_RUNTIME = "bun";

// Follows the sign-in runtime in the dependency store (a placeholder that knows nothing until the
// store is filled in, so a waiting dialog then simply keeps its retry button).
const storeWatch: DependencyWatch = (onChange) =>
  createRoot((dispose) => {
    dependencyStoreSeam.get().start();
    createEffect(() => {
      const entry = dependencyStoreSeam.get().dependencies()?.find((d) => d.id === SIGN_IN_RUNTIME);
      if (entry) onChange({ status: entry.state, percent: typeof entry.percent === "number" && entry.percent >= 0 ? entry.percent : null });
    });
    return dispose;
  });

let dependencyWatch: DependencyWatch = storeWatch;
/** Replaces how the sign-in runtime is watched (tests); returns the restore. */
export function provideSignInDependencyWatch(watch: DependencyWatch): () => void {
  dependencyWatch = watch;
  return () => {
    if (dependencyWatch === watch) dependencyWatch = storeWatch;
  };
}

export const providerListPorts: CustomProviderPorts = {
  listProviders: () => agentApi.listProviders!(),
  listModels: () => agentApi.listModels!(),
  refreshModels: (body) => agentApi.refreshModels!(body),
  getProviderModelSelection: (providerId) => agentApi.getProviderModelSelection!(providerId),
  refreshProviderModels: (providerId) => agentApi.refreshProviderModels!(providerId),
  setProviderModelSelected: (providerId, modelId, selected) => agentApi.setProviderModelSelected!(providerId, modelId, selected),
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
