// The account menu's assistant apps: an installed one comes to the foreground, another is
// installed from the market first (with the menu as its source).
import { ChevronLeft } from "lucide-solid";
import { createResource, createSignal, For, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui/toast";
import { assistantGradient, loadAssistantApps, type AssistantApp, type AssistantAppServices } from "./assistantApps";

const SOURCE = "assistant-menu";

export async function openAssistant(app: AssistantApp, services: AssistantAppServices): Promise<void> {
  if (await services.isInstalled(app.id).catch(() => false)) {
    await services.open(app.id).catch(() => showToast(translate("nav.assistantOpenFailed"), "error"));
    return;
  }
  const outcome = await services.install(app.id, SOURCE).catch((error: unknown) => ({ ok: false, error: error instanceof Error ? error.message : "" }));
  if (!outcome.ok) return void showToast(outcome.error || translate("nav.assistantInstallFailed"), "error");
  await services.open(app.id).catch(() => showToast(translate("nav.assistantOpenFailed"), "error"));
}

export function AssistantSubmenu(props: { services: AssistantAppServices; back(): void; chosen(): void }): JSX.Element {
  const [apps] = createResource(() => loadAssistantApps(props.services).catch(() => [] as AssistantApp[]));
  const note = (key: string) => <p class="px-2 py-1.5 text-xs text-muted">{translate(key)}</p>;
  return (
    <div data-assistant-menu="">
      <button type="button" class="flex w-full items-center gap-1 rounded px-1 py-1.5 text-left text-xs font-medium hover:bg-panel" onClick={() => props.back()}>
        <ChevronLeft size={14} aria-hidden="true" />
        {translate("nav.assistant")}
      </button>
      <div class="max-h-64 overflow-y-auto">
        <Switch>
          <Match when={apps.loading}>{note("nav.assistantLoading")}</Match>
          <Match when={(apps() ?? []).length === 0}>{note("nav.assistantEmpty")}</Match>
          <Match when={apps()}>
            {(list) => (
              <For each={list()}>
                {(app, index) => (
                  <button
                    type="button"
                    role="menuitem"
                    data-assistant-app={app.id}
                    class="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs hover:bg-panel"
                    onClick={() => {
                      props.chosen();
                      void openAssistant(app, props.services);
                    }}
                  >
                    <AssistantIcon app={app} index={index()} />
                    <span class="truncate">{app.name}</span>
                  </button>
                )}
              </For>
            )}
          </Match>
        </Switch>
      </div>
    </div>
  );
}

/** The app's icon, or its initial on one of the gradients when it has none or it fails to load. */
function AssistantIcon(props: { app: AssistantApp; index: number }): JSX.Element {
  const [failed, setFailed] = createSignal(false);
  const initial = (
    <span class="grid h-5 w-5 shrink-0 place-items-center rounded text-[10px] font-semibold text-white" style={{ background: assistantGradient(props.index) }} aria-hidden="true">
      {(Array.from(props.app.name)[0] ?? "?").toUpperCase()}
    </span>
  );
  return (
    <Show when={props.app.icon && !failed()} fallback={initial}>
      <img src={props.app.icon!} alt="" class="h-5 w-5 shrink-0 rounded" onError={() => setFailed(true)} />
    </Show>
  );
}
