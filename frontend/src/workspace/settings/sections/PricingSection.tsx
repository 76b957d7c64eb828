// The pricing section: the public model prices by provider with a credits approximation, the
// exchange line and the service prices. Each list fails on its own, with its own message.
import { createMemo, createSignal, For, onMount, Show, type JSX } from "solid-js";
import { microCreditsToCredits } from "../../../foundation/cloud/wallet";
import { translate } from "../../../foundation/i18n/translate";
import { LoadingRow, SettingsButton, SettingsCard, SettingsSection } from "../widgets";
import { cachedPriceLists, loadPriceLists, type BillingPriceList, type ModelPricing, type PricedModel, type SourceState } from "../usage/priceLists";
import { formatUsd } from "../usage/usageFigures";
import { formatCreditsText, translateOr } from "../usage/usageText";

function initial<T>(value: T | null): SourceState<T> {
  return value ? { kind: "ready", value } : { kind: "loading" };
}

function Failed(props: { reason: string; onRetry: () => void; source: string }): JSX.Element {
  return (
    <div class="flex items-center gap-3 px-4 py-3" role="alert" data-pricing-failed={props.source}>
      <div class="min-w-0 flex-1">
        <div class="text-sm text-danger">{translate("settings.pricing.failed", { reason: props.reason })}</div>
        <div class="text-xs text-muted">{translate("settings.pricing.failedTip")}</div>
      </div>
      <SettingsButton onClick={() => props.onRetry()}>{translate("settings.pricing.retry")}</SettingsButton>
    </div>
  );
}

function ModelRow(props: { model: PricedModel; pointsPerUsd?: number }): JSX.Element {
  const model = () => props.model;
  const perToken = () => model().unit === "token" && (model().inputUsdPerMTok !== undefined || model().outputUsdPerMTok !== undefined);
  const credits = (usd: number) => (props.pointsPerUsd ? ` ≈ ${formatCreditsText(usd * props.pointsPerUsd)} ${translate("settings.pricing.creditsUnit")}` : "");
  const unit = () => translateOr(`settings.pricing.unit.${model().unit}`, model().unit);
  const price = () => {
    const m = model();
    if (perToken()) {
      const part = (key: string, usd: number | undefined) => (usd === undefined ? "" : `${translate(key)} ${formatUsd(usd)}${credits(usd)}`);
      return `${[part("settings.pricing.tokenIn", m.inputUsdPerMTok), part("settings.pricing.tokenOut", m.outputUsdPerMTok)].filter(Boolean).join(" · ")} / ${translate("settings.pricing.unit.token")}`;
    }
    if (m.priceUsdPerUnit !== undefined) return `${formatUsd(m.priceUsdPerUnit)}${credits(m.priceUsdPerUnit)} / ${unit()}`;
    return translate("settings.pricing.unpriced");
  };
  const group = () => model().group_label ?? (model().group ? translateOr(`settings.pricing.group.${model().group}`, model().group!) : "");
  return (
    <div class="border-b border-panel-3 px-4 py-2.5 last:border-b-0" data-pricing-model={model().id}>
      <div class="flex flex-wrap items-center gap-2 text-sm">
        <span class="font-mono text-fg">{model().id}</span>
        <span class="rounded bg-panel-2 px-1.5 text-[11px] text-muted">{translateOr(`settings.pricing.kind.${model().kind}`, model().kind)}</span>
        <Show when={group()}>
          <span class="rounded bg-accent-dim px-1.5 text-[11px] text-accent-soft">{group()}</span>
        </Show>
        <Show when={model().billing}>
          <span class="text-[11px] text-muted">{translateOr(`settings.pricing.billing.${model().billing}`, model().billing!)}</span>
        </Show>
        <Show when={model().label}>
          <span class="text-xs text-muted">{model().label}</span>
        </Show>
      </div>
      <div class="mt-0.5 font-mono text-xs text-fg" data-pricing-price="">
        {price()}
      </div>
      <Show when={model().description}>
        <div class="mt-0.5 text-xs text-muted">{model().description}</div>
      </Show>
    </div>
  );
}

export function PricingSection(): JSX.Element {
  const cached = cachedPriceLists();
  const [models, setModels] = createSignal<SourceState<ModelPricing>>(initial(cached.modelPricing));
  const [prices, setPrices] = createSignal<SourceState<BillingPriceList>>(initial(cached.priceList));
  const [busy, setBusy] = createSignal(false);

  const load = async (forced: boolean) => {
    setBusy(true);
    if (forced) {
      if (models().kind === "failed") setModels({ kind: "loading" });
      if (prices().kind === "failed") setPrices({ kind: "loading" });
    }
    try {
      const result = await loadPriceLists(forced);
      setModels(result.modelPricing);
      setPrices(result.priceList);
    } finally {
      setBusy(false);
    }
  };
  onMount(() => void load(false));

  const modelList = (): ModelPricing | null => {
    const state = models();
    return state.kind === "ready" ? state.value : null;
  };
  const priceList = (): BillingPriceList | null => {
    const state = prices();
    return state.kind === "ready" ? state.value : null;
  };
  const pointsPerUsd = () => priceList()?.rates.points_per_usd;
  const byProvider = createMemo(() => {
    const groups = new Map<string, PricedModel[]>();
    for (const model of [...(modelList()?.models ?? []), ...(modelList()?.audioModels ?? [])]) {
      const provider = model.provider ?? "";
      groups.set(provider, [...(groups.get(provider) ?? []), model]);
    }
    return [...groups.entries()];
  });
  const retry = () => void load(true);

  return (
    <>
      <SettingsSection
        title={translate("settings.nav.pricing")}
        testId="pricing"
        actions={
          <SettingsButton busy={busy()} onClick={retry} data-pricing-retry="">
            {translate("settings.pricing.retry")}
          </SettingsButton>
        }
      >
        <Show when={priceList()?.rates.points_per_usd}>
          <div class="mb-3 text-xs text-muted" data-pricing-rate="">
            {translate("settings.pricing.rate", { points: priceList()!.rates.points_per_usd! })}
            <Show when={priceList()?.rates.cny_per_credit}>{` · ${translate("settings.pricing.rateCny", { cny: priceList()!.rates.cny_per_credit! })}`}</Show>
          </div>
        </Show>
        <div class="mb-2 flex items-center justify-between text-sm font-medium text-fg">
          <span>{translate("settings.pricing.modelsTitle")}</span>
          <Show when={modelList()?.asOf}>
            <span class="text-xs font-normal text-muted">{translate("settings.pricing.asOfModels", { date: modelList()!.asOf! })}</span>
          </Show>
        </div>
        <Show when={models().kind !== "failed"} fallback={<SettingsCard><Failed source="models" reason={(models() as { reason: string }).reason} onRetry={retry} /></SettingsCard>}>
          <Show when={modelList()} fallback={<SettingsCard><LoadingRow /></SettingsCard>}>
            <For each={byProvider()}>
              {([provider, list]) => (
                <div class="mb-3" data-pricing-provider={provider}>
                  <div class="mb-1 text-xs font-medium text-muted">{provider || translate("settings.pricing.provider.other")}</div>
                  <SettingsCard>
                    <For each={list}>{(model) => <ModelRow model={model} pointsPerUsd={pointsPerUsd()} />}</For>
                  </SettingsCard>
                </div>
              )}
            </For>
          </Show>
        </Show>
      </SettingsSection>
      <SettingsSection title={translate("settings.pricing.servicesTitle")} testId="pricing-services">
        <Show when={prices().kind !== "failed"} fallback={<SettingsCard><Failed source="services" reason={(prices() as { reason: string }).reason} onRetry={retry} /></SettingsCard>}>
          <SettingsCard>
            <Show when={priceList()} fallback={<LoadingRow />}>
              <For each={priceList()!.services}>
                {(service) => (
                  <div class="flex items-center justify-between gap-3 border-b border-panel-3 px-4 py-2.5 text-sm last:border-b-0" data-pricing-service={service.service_id}>
                    <span class="min-w-0 truncate font-mono text-fg">{service.service_id}</span>
                    <span class="shrink-0 font-mono text-xs text-fg">
                      {formatCreditsText(microCreditsToCredits(service.unit_price_ucr))} {translate("settings.pricing.creditsUnit")} / {service.unit_label}
                    </span>
                    <span class="w-40 shrink-0 text-right text-xs text-muted">{service.effective_at}</span>
                  </div>
                )}
              </For>
            </Show>
          </SettingsCard>
          <Show when={priceList()?.asOf}>
            <div class="mt-1 text-xs text-muted">{translate("settings.pricing.asOfServices", { date: priceList()!.asOf! })}</div>
          </Show>
        </Show>
      </SettingsSection>
    </>
  );
}
