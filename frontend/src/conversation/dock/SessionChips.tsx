// The session's model chip, thinking-level chip and context meter beside the composer's send
// controls. Model and level changes show at once and are dropped again when the engine refuses.
import { createEffect, createResource, createSignal, on, onMount, Show, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine";
import { createSessionRuntimeOperationId } from "../../foundation/engine/ids";
import { currentLanguage, translate } from "../../foundation/i18n";
import { Popover, showToast } from "../../foundation/ui";
import { findModel, isModelRef, type ModelRef } from "../homeModel/catalog";
import { homeSelection } from "../homeModel";
import { ModelPicker } from "../pickers/ModelPicker";
import { ThinkingLevelMenu } from "../pickers/ThinkingLevelMenu";
import type { SessionRuntimeStore } from "../session";
import { messageOf } from "../sessionPage/headerActions";
import { applySessionChange, selectableLevels } from "./sessionSettings";
import { AMBER, AMBER_FROM_PERCENT, contextPercent, dollars, kilo, readStats, speedText } from "./usageText";

const chipClass = "inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-muted hover:bg-panel-2 hover:text-fg disabled:cursor-not-allowed disabled:opacity-60";

const sessionModel = (store: SessionRuntimeStore): ModelRef | null => {
  const model = store.meta()?.model;
  return isModelRef(model) ? { providerId: model.providerId, modelId: model.modelId } : null;
};

/** Runs one optimistic change at a time; the value shows until the engine settled it. */
function useOptimisticChange<T>() {
  const [pending, setPending] = createSignal<T | null>(null);
  return {
    pending,
    async apply(value: T, run: (signal: AbortSignal) => Promise<unknown>, refresh: () => Promise<void>): Promise<void> {
      if (pending() !== null) {
        showToast(translate("session.modelSwitching"), "info");
        return;
      }
      setPending(() => value);
      try {
        await applySessionChange(run, refresh);
      } catch (error) {
        showToast(messageOf(error), "error");
      } finally {
        setPending(null);
      }
    },
  };
}

const changeOptions = (signal: AbortSignal) => ({ signal, source: "session-ui", operationId: createSessionRuntimeOperationId() });

export function ModelChip(props: { store: SessionRuntimeStore }): JSX.Element {
  const change = useOptimisticChange<ModelRef>();
  onMount(() => void homeSelection.loadModelCatalog());
  return (
    <ModelPicker
      models={homeSelection.models()}
      providers={homeSelection.providers()}
      value={change.pending() ?? sessionModel(props.store)}
      onChange={(choice) =>
        void change.apply(
          choice,
          (signal) => agentApi.setSessionModel!(props.store.sessionId, { ...choice }, changeOptions(signal)),
          () => props.store.refreshSession(),
        )
      }
      triggerVariant="toolbar"
      triggerTip={translate("session.modelTip")}
      truncateTrigger
    />
  );
}

export function ThinkingChip(props: { store: SessionRuntimeStore }): JSX.Element {
  const change = useOptimisticChange<string>();
  const model = () => sessionModel(props.store);
  const entry = () => findModel(homeSelection.models(), model());
  // Reloaded when the session, its model or the catalogue entry changes.
  const [runtime, { refetch }] = createResource(
    () => ({ id: props.store.sessionId, key: JSON.stringify(model()) }),
    ({ id }) => agentApi.getSessionRuntimeCapabilities!(id).catch(() => null),
  );
  createEffect(on(entry, () => void refetch(), { defer: true }));
  const choice = () => selectableLevels(props.store.sessionId, model(), runtime.latest, entry());
  const options = () => {
    const levels = choice().levels;
    return levels.includes("off") ? levels : ["off", ...levels];
  };
  const current = () => {
    const level = change.pending() ?? props.store.meta()?.thinkingLevel;
    return typeof level === "string" && level ? level : "off";
  };
  return (
    <Show
      when={options().length > 1}
      fallback={
        <button type="button" disabled class={chipClass} data-testid="thinking-chip">
          {translate(choice().source === "unknown" ? "model.capabilitiesUnknown" : "model.noReasoning")}
        </button>
      }
    >
      <ThinkingLevelMenu
        levels={options()}
        current={current()}
        panelClass="w-[160px]"
        tip={translate("session.thinkingTip")}
        testId="thinking-chip"
        onChoose={(level) =>
          void change.apply(
            level,
            (signal) => agentApi.setSessionThinkingLevel!(props.store.sessionId, level, changeOptions(signal)),
            () => props.store.refreshSession(),
          )
        }
      />
    </Show>
  );
}

function Ring(props: { percent: number }): JSX.Element {
  const radius = 7;
  const circumference = 2 * Math.PI * radius;
  const colour = () => (props.percent >= AMBER_FROM_PERCENT ? AMBER : "var(--ma-accent, currentColor)");
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true" data-ring-colour={colour()}>
      <circle cx="9" cy="9" r={radius} fill="none" stroke="currentColor" stroke-opacity="0.2" stroke-width="2.5" />
      <circle
        cx="9" cy="9" r={radius} fill="none" stroke={colour()} stroke-width="2.5" stroke-linecap="round"
        stroke-dasharray={`${(circumference * props.percent) / 100} ${circumference}`} transform="rotate(-90 9 9)"
      />
    </svg>
  );
}

export function UsageMeter(props: { store: SessionRuntimeStore }): JSX.Element {
  const stats = () => readStats(props.store.stats());
  const percent = () => contextPercent(stats().contextUsed, stats().contextLimit);
  const locale = () => (currentLanguage() === "en" ? "en-US" : "zh-CN");
  const format = (value: number) => value.toLocaleString(locale());
  const entry = () => findModel(homeSelection.models(), sessionModel(props.store));
  const row = (label: string, value: string) => (
    <div class="flex justify-between gap-4 px-2 py-0.5">
      <span class="text-muted">{label}</span>
      <span class="tabular-nums">{value}</span>
    </div>
  );
  return (
    <Show when={stats().contextLimit > 0}>
      <Popover
        panelClass="w-[260px] right-0 left-auto!"
        trigger={(_, toggle) => (
          <button
            type="button"
            class={chipClass}
            title={translate("session.usageTip")}
            data-testid="usage-meter"
            data-percent={percent()}
            style={{ color: percent() >= AMBER_FROM_PERCENT ? AMBER : undefined }}
            onClick={toggle}
          >
            <Ring percent={percent()} />
            <span class="tabular-nums">{percent()}%</span>
          </button>
        )}
      >
        {() => (
          <div class="flex flex-col py-1 text-xs" data-testid="usage-popover">
            {row(translate("session.usage.input"), format(stats().inputTokens))}
            {row(translate("session.usage.output"), format(stats().outputTokens))}
            <Show when={stats().cacheRead > 0}>{row(translate("session.usage.cacheRead"), format(stats().cacheRead))}</Show>
            <Show when={stats().cacheWrite > 0}>{row(translate("session.usage.cacheWrite"), format(stats().cacheWrite))}</Show>
            {row(translate("session.usage.cost"), dollars(stats().cost))}
            {row(translate("model.currentContext"), `${kilo(stats().contextUsed)} / ${kilo(stats().contextLimit)}（${percent()}%）`)}
            <Show when={entry()?.capabilities?.contextLimit}>
              {(limit) => row(translate("model.declaredContext"), format(limit()))}
            </Show>
            <Show when={entry()?.maxContextWindow}>{(max) => row(translate("model.maximumContext"), format(max()))}</Show>
            <div title={props.store.outputSpeed()?.withSubagents ? translate("session.speed.tipSub") : undefined}>
              {row(translate("session.usage.speed"), speedText(props.store.outputSpeed()))}
            </div>
          </div>
        )}
      </Popover>
    </Show>
  );
}
