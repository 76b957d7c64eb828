// The usage section: token usage from the engine, credits charged by the cloud, non-token usage,
// the model ranking, totals, the trend chart and the detailed rows, for a chosen range.
import RefreshCw from "lucide-solid/icons/refresh-cw";
import { createMemo, createSignal, For, Match, onMount, Show, Switch as Choose, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n/translate";
import { ErrorRow, LoadingRow, SegmentedControl, SettingsButton, SettingsCard, SettingsSection } from "../widgets";
import { coversSince, rowTime } from "../usage/billingPool";
import { UsageChart } from "../usage/UsageChart";
import { UsageDetail } from "../usage/UsageDetail";
import {
  formatDateTime,
  formatUsd,
  groupNonTokenUsage,
  nonTokenRows,
  rangeStart,
  rankModels,
  trendSeries,
  usageTotals,
  USAGE_DIMENSIONS,
  USAGE_RANGES,
  type RankEntry,
  type UsageDimension,
  type UsageRange,
  type UsageStats,
} from "../usage/usageFigures";
import { createUsageStore } from "../usage/usageStore";
import { formatCreditsText, formatTokens } from "../usage/usageText";

type Currency = "cny" | "usd";
const BAR_COLOURS = ["bg-accent", "bg-success", "bg-warning", "bg-danger", "bg-muted"];

function options<T extends string>(values: readonly T[], prefix: string) {
  return values.map((value) => ({ value, label: translate(`${prefix}.${value}`) }));
}

function Figure(props: { label: string; value: string; attr: string }): JSX.Element {
  return (
    <div class="min-w-0 flex-1 px-4 py-3" data-usage-total={props.attr}>
      <div class="text-xs text-muted">{props.label}</div>
      <div class="mt-1 truncate font-mono text-lg text-fg">{props.value}</div>
    </div>
  );
}

function RankGroup(props: { title: string; entries: RankEntry[]; value: (entry: RankEntry) => JSX.Element; group: string }): JSX.Element {
  const largest = () => Math.max(0, ...props.entries.map((entry) => entry.value));
  return (
    <Show when={props.entries.length > 0}>
      <div class="px-4 py-3" data-usage-rank-group={props.group}>
        <div class="mb-2 text-xs font-medium text-muted">{props.title}</div>
        <For each={props.entries}>
          {(entry, index) => (
            <div class="mb-2 last:mb-0" data-usage-rank-model={entry.id}>
              <div class="flex items-center justify-between gap-3 text-xs">
                <span class="min-w-0 truncate font-mono text-fg">{entry.id || translate("settings.usage.legacy")}</span>
                <span class="shrink-0 text-muted">{props.value(entry)}</span>
              </div>
              <div class="mt-1 h-1.5 rounded-full bg-panel-2">
                <div class={`h-1.5 rounded-full ${BAR_COLOURS[index() % BAR_COLOURS.length]}`} style={{ width: `${largest() > 0 ? Math.max(2, (entry.value / largest()) * 100) : 0}%` }} />
              </div>
            </div>
          )}
        </For>
      </div>
    </Show>
  );
}

export function UsageSection(): JSX.Element {
  const store = createUsageStore();
  const [range, setRange] = createSignal<UsageRange>("week");
  const [dimension, setDimension] = createSignal<UsageDimension>("zuvi");
  const [chart, setChart] = createSignal<"line" | "bar">("line");
  const [currency, setCurrency] = createSignal<Currency>("cny");
  const [detailPage, setDetailPage] = createSignal(0);
  const [refreshing, setRefreshing] = createSignal(false);
  const [now, setNow] = createSignal(Date.now());

  onMount(() => void store.loadAll(range(), false));
  const refresh = async () => {
    setRefreshing(true);
    setNow(Date.now());
    await store.loadAll(range(), true).finally(() => setRefreshing(false));
  };
  const chooseRange = (next: UsageRange) => {
    setRange(next);
    setDetailPage(0);
    setNow(Date.now());
    void store.loadStats(next, false);
    void store.loadStatement(next, false);
  };

  const since = () => rangeStart(range(), now());
  const stats = (): UsageStats | null => {
    const state = store.stats();
    return state.kind === "ready" ? state.stats : null;
  };
  const rows = () => store.pool()?.rows ?? [];
  const pointsPerUsd = () => store.priceList()?.rates.points_per_usd;
  const cnyPerUsd = () => (typeof stats()?.cnyPerUsd === "number" && stats()!.cnyPerUsd! > 0 ? stats()!.cnyPerUsd! : null);
  const money = (usd: number) => (currency() === "cny" && cnyPerUsd() ? `¥${(usd * cnyPerUsd()!).toFixed(2)}` : formatUsd(usd));
  const ranking = createMemo(() =>
    rankModels({ stats: stats(), dimension: dimension(), rows: rows(), since: since(), prices: store.modelPricing()?.models ?? [], pointsPerUsd: pointsPerUsd() }),
  );
  const nonToken = createMemo(() => groupNonTokenUsage(nonTokenRows(rows(), since(), false)));
  const totals = createMemo(() => usageTotals(stats(), dimension(), rows(), since()));
  const trend = createMemo(() => trendSeries(stats(), dimension(), range(), now()));
  const poolPartial = () => {
    const pool = store.pool();
    return pool && store.statement() === "ready" && !coversSince(pool, since()) ? pool : null;
  };

  const zuviValue = (entry: RankEntry) => (
    <Choose fallback={`${formatTokens(entry.tokens)} tokens`}>
      <Match when={entry.credits !== null}>
        {formatCreditsText(entry.credits!)} {translate("settings.pricing.creditsUnit")} · <span class="text-success">{translate("settings.usage.rank.real")}</span>
      </Match>
      <Match when={entry.estimate !== null}>
        ≈{formatCreditsText(entry.estimate!)} {translate("settings.pricing.creditsUnit")} · <span class="text-warning">{translate("settings.usage.rank.estimated")}</span>
      </Match>
    </Choose>
  );

  const controls = (
    <SettingsButton onClick={() => void refresh()} busy={refreshing()} title={translate("settings.usage.refreshTip")} data-usage-refresh="">
      <Show when={!refreshing()}>
        <RefreshCw size={12} aria-hidden="true" />
      </Show>
      {translate("settings.usage.refresh")}
    </SettingsButton>
  );

  return (
    <SettingsSection title={translate("settings.nav.usage")} actions={controls} testId="usage">
      <div class="mb-3 flex flex-wrap items-center gap-2">
        <SegmentedControl label={translate("settings.usage.rangeLabel")} value={range()} options={options(USAGE_RANGES, "settings.usage.range")} onChange={chooseRange} attrs={{ "data-usage-range": range() }} />
        <SegmentedControl label={translate("settings.usage.dimensionLabel")} value={dimension()} options={options(USAGE_DIMENSIONS, "settings.usage.dimension")} onChange={setDimension} attrs={{ "data-usage-dimension": dimension() }} />
        <SegmentedControl label={translate("settings.usage.chartLabel")} value={chart()} options={options(["line", "bar"] as const, "settings.usage.chart")} onChange={setChart} />
        <SegmentedControl label={translate("settings.usage.currencyLabel")} value={currency()} options={options(["cny", "usd"] as const, "settings.usage.currency")} onChange={setCurrency} />
      </div>

      <Choose>
        <Match when={store.stats().kind === "loading"}>
          <SettingsCard>
            <LoadingRow />
          </SettingsCard>
        </Match>
        <Match when={store.stats().kind === "failed"}>
          <SettingsCard>
            <ErrorRow message={(store.stats() as { message: string }).message} onRetry={() => void store.loadStats(range(), true)} />
          </SettingsCard>
        </Match>
      </Choose>

      <Show when={stats()}>
        <SettingsCard class="mb-3 flex flex-wrap divide-x divide-panel-3">
          <Figure label={translate("settings.usage.total.tokens")} value={formatTokens(totals().tokens)} attr="tokens" />
          <Show when={dimension() !== "third"}>
            <Figure label={translate("settings.usage.total.credits")} value={`${formatCreditsText(totals().credits)} ${translate("settings.pricing.creditsUnit")}`} attr="credits" />
          </Show>
          <Show when={dimension() !== "zuvi"}>
            <Figure label={translate("settings.usage.total.costThird")} value={money(totals().thirdCostUsd)} attr="costThird" />
          </Show>
          <Figure label={translate("settings.usage.total.messages")} value={formatTokens(totals().messages)} attr="messages" />
        </SettingsCard>

        <SettingsCard class="mb-3 px-4 py-3">
          <div class="mb-2 text-sm font-medium text-fg">{translate("settings.usage.trend.title")}</div>
          <UsageChart points={trend()} kind={chart()} />
        </SettingsCard>

        <SettingsCard class="mb-3">
          <div class="border-b border-panel-3 px-4 py-2 text-sm font-medium text-fg">{translate("settings.usage.rank.title")}</div>
          <Show when={ranking().zuvi.length + ranking().priced.length + ranking().unpriced.length > 0} fallback={<div class="px-4 py-3 text-sm text-muted">{translate("settings.usage.empty")}</div>}>
            <RankGroup group="zuvi" title={translate("settings.usage.group.zuvi")} entries={ranking().zuvi} value={zuviValue} />
            <RankGroup group="priced" title={translate("settings.usage.group.priced")} entries={ranking().priced} value={(entry) => money(entry.zadCostUsd)} />
            <RankGroup group="unpriced" title={translate("settings.usage.group.unpriced")} entries={ranking().unpriced} value={(entry) => `${formatTokens(entry.tokens)} tokens`} />
          </Show>
          <div class="space-y-1 border-t border-panel-3 px-4 py-2 text-xs text-muted">
            <Show when={ranking().zuvi.some((entry) => entry.estimate !== null)}>
              <div>{translate("settings.usage.estimateNote")}</div>
            </Show>
            <Show when={dimension() !== "zuvi"}>
              <div>{translate("settings.usage.third.note")}</div>
              <Show when={currency() === "cny" && cnyPerUsd()}>
                <div>{translate("settings.usage.third.rateNote", { rate: cnyPerUsd()! })}</div>
              </Show>
            </Show>
          </div>
        </SettingsCard>
      </Show>

      <Show when={nonToken().length > 0}>
        <SettingsCard class="mb-3 px-4 py-3">
          <div class="mb-2 text-sm font-medium text-fg">{translate("settings.usage.nonToken.title")}</div>
          <For each={nonToken()}>
            {(group) => (
              <div class="flex items-center justify-between gap-3 py-1 text-xs" data-usage-non-token={group.model ?? ""}>
                <span class="min-w-0 truncate font-mono text-fg">{group.model ?? translate("settings.usage.legacy")}</span>
                <span class="shrink-0 text-muted">
                  {translate("settings.usage.nonToken.calls", { count: group.calls })}
                  <Show when={group.quantity > 0}>{` · ${+group.quantity.toFixed(4)} ${group.unit}`}</Show>
                  {` · ${formatCreditsText(group.credits)} ${translate("settings.pricing.creditsUnit")}`}
                </span>
              </div>
            )}
          </For>
        </SettingsCard>
      </Show>

      <Choose>
        <Match when={store.statement() === "unauth"}>
          <SettingsCard class="mb-3 px-4 py-3" >
            <div class="text-sm text-fg" data-usage-unauth="">{translate("settings.usage.cost.unauth")}</div>
            <div class="mt-0.5 text-xs text-muted">{translate("settings.usage.cost.unauthTip")}</div>
          </SettingsCard>
        </Match>
        <Match when={store.statement() === "failed"}>
          <SettingsCard class="mb-3">
            <ErrorRow message={store.statementError()} onRetry={() => void store.loadStatement(range(), true)} />
          </SettingsCard>
        </Match>
        <Match when={store.statement() === "ready"}>
          <Show when={poolPartial()}>
            {(pool) => (
              <div class="mb-2 text-xs text-warning" data-usage-pool-partial="">
                {translate("settings.usage.poolPartial", { count: pool().rows.filter((row) => rowTime(row) >= since()).length, time: formatDateTime(pool().coveredUntil ?? now()) })}
              </div>
            )}
          </Show>
          <UsageDetail store={store} since={since()} page={detailPage()} onPage={setDetailPage} />
        </Match>
      </Choose>

      <div class="mt-3 text-xs text-muted" data-usage-sync="">
        {store.syncAt() ? translate("settings.usage.sync.last", { time: formatDateTime(typeof store.syncAt() === "number" ? (store.syncAt() as number) : Date.parse(String(store.syncAt()))) }) : translate("settings.usage.sync.never")}
      </div>
    </SettingsSection>
  );
}
