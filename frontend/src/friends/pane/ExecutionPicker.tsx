// The composer's execution picker for a device that runs agent sessions: workspace, model and
// reasoning level from the device's catalog. Continuing a confirmed session keeps that session's
// settings, so the picker then only says so.
import { For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { SeamView } from "../../foundation/seams";
import { friendModelPickerSeam } from "../seams";
import { isPendingSession } from "../sessions/deviceSessions";
import { levelsFor, modelGroups } from "../sessions/executionControls";
import { friendText } from "../texts";
import { executionTexts, partText } from "../texts/partTexts";
import type { FriendsController } from "../workspace/friendsController";

export function ExecutionPicker(props: { controller: FriendsController }) {
  const x = props.controller.execution;
  const e = (key: keyof typeof executionTexts) => partText(executionTexts, currentLanguage(), key);
  const state = () => x.catalog();
  const catalog = () => state()?.catalog ?? null;
  const selection = () => x.selection();
  const continuing = () => {
    const chosen = x.chosenSession();
    return Boolean(chosen && !x.explicitNew() && !isPendingSession(chosen));
  };
  const groups = () => modelGroups(catalog(), e("model"));
  const chosenModel = () => {
    const id = selection().modelRef;
    return id ? (groups().models.find((m) => m.modelId === id) ?? null) : null;
  };
  const missing = (id: string | null, known: readonly { id: string }[]) => Boolean(id && catalog() && !known.some((item) => item.id === id));

  return (
    <div class="fc-execution" data-loading={state()?.loading ? "" : undefined}>
      <Show when={!continuing()} fallback={<span class="fc-execution-keep">{e("keepSettings")}</span>}>
        <Show when={!state()?.error} fallback={<span class="fc-execution-error" role="alert">{friendText(currentLanguage(), state()!.error!)}</span>}>
          <Show when={catalog()} fallback={<span class="fc-execution-loading">{e("loading")}</span>}>
            <label class="fc-execution-field">
              <span class="sr-only">{e("workspace")}</span>
              <select
                class="fc-select"
                title={e("workspace")}
                value={selection().workspaceId ?? ""}
                onChange={(event) => x.choose("workspaceId", event.currentTarget.value)}
              >
                <option value="">{e("auto")}</option>
                <For each={catalog()!.workspaces}>{(workspace) => <option value={workspace.id}>{workspace.name}</option>}</For>
                <Show when={missing(selection().workspaceId, catalog()!.workspaces)}>
                  <option value={selection().workspaceId!}>{e("unavailable")}</option>
                </Show>
              </select>
            </label>
            <span class="fc-execution-model">
              <SeamView
                seam={friendModelPickerSeam}
                props={{
                  models: groups().models,
                  providers: groups().providers,
                  value: chosenModel(),
                  onChange: (choice) => x.choose("modelRef", choice.modelId),
                  triggerVariant: "toolbar",
                  truncateTrigger: true,
                  placeholder: missing(selection().modelRef, catalog()!.models) ? e("unavailable") : e("defaultModel"),
                  defaultChoice: { label: e("defaultModel"), onSelect: () => x.choose("modelRef", "") },
                }}
              />
            </span>
            <label class="fc-execution-field">
              <span class="sr-only">{e("thinking")}</span>
              <select
                class="fc-select"
                title={e("thinking")}
                value={selection().thinkingLevel ?? ""}
                onChange={(event) => x.choose("thinkingLevel", event.currentTarget.value)}
              >
                <option value="">{e("defaultThinking")}</option>
                <For each={levelsFor(catalog(), selection().modelRef)}>{(level) => <option value={level}>{level}</option>}</For>
              </select>
            </label>
          </Show>
        </Show>
        <button
          type="button"
          class="fc-execution-refresh"
          title={e("refresh")}
          aria-label={e("refresh")}
          disabled={state()?.loading}
          onClick={() => void x.loadCatalog(true)}
        >
          ↻
        </button>
      </Show>
      <Show when={x.levelResetNotice()}>
        <span class="fc-execution-notice" role="status">{e("reset")}</span>
      </Show>
    </div>
  );
}
