// What an engine event means for the whole window, beyond the subscribers: notices become
// toasts, configuration changes reload what they changed.
// The toast, text and settings modules touch the page, so they load when first needed; the
// engine client itself stays free of them.
import type { EventEnvelope } from "../sse";

type ToastLevel = "info" | "warning" | "error";

type Reload = () => unknown;
const providerReloads = new Set<Reload>();

/** The provider list (held by the workspace layer) registers its forced reload here. */
export function registerProviderListReload(reload: Reload): () => void {
  providerReloads.add(reload);
  return () => providerReloads.delete(reload);
}

/** Forces the registered provider lists to reload (a credential changed under them). */
export async function reloadProviders(): Promise<void> {
  await Promise.all([...providerReloads].map((reload) => reload()));
}

async function showNotice(event: EventEnvelope): Promise<void> {
  const text = typeof event.text === "string" ? event.text : "";
  if (!text) return;
  const level: ToastLevel = event.level === "error" || event.level === "warning" ? event.level : "info";
  const respawn = text === "provider.respawn" || event.kind === "provider.respawn";
  if (level !== "info" || respawn || event.kind === "auth.link") {
    const [{ showToast }, { translate }] = await Promise.all([import("../ui"), import("../i18n")]);
    showToast(respawn ? translate("settings.providers.respawnToast") : text, level);
  } else {
    console.info(`[agent-notice] ${text}`);
  }
}

export async function runWindowSideEffects(event: EventEnvelope): Promise<void> {
  switch (event.type) {
    case "notice":
      await showNotice(event);
      return;
    case "config.updated":
      if (event.key === "providers") await reloadProviders();
      else if (event.key === "settings") await (await import("../settings")).loadSettings(true);
      return;
    case "provider.oauth": {
      const data = (event.data ?? event) as { state?: unknown };
      if (data.state === "completed") await reloadProviders();
      return;
    }
    default:
      return;
  }
}
