// The detailed usage list: the pool's rows of the range, 20 a page, at most 400 rows; a page the
// pool does not hold yet is fetched first.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import { creditDirection, formatSignedCredits } from "../../../foundation/cloud/wallet";
import { translate } from "../../../foundation/i18n/translate";
import { SettingsButton, SettingsCard, Spinner } from "../widgets";
import { rowTime, type StatementRow } from "./billingPool";
import { formatDateTime, modelOfRow, sceneOf } from "./usageFigures";
import type { UsageStore } from "./usageStore";

export const DETAIL_PAGE_SIZE = 20;
export const DETAIL_MAX_PAGES = 20;
const DETAIL_CAP = DETAIL_PAGE_SIZE * DETAIL_MAX_PAGES;

function sceneText(key: string): string {
  const scene = sceneOf(key);
  return scene ? translate(`settings.billing.scene.${scene}`) : key;
}

export function UsageDetail(props: { store: UsageStore; since: number; page: number; onPage: (page: number) => void }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const rows = createMemo(() => (props.store.pool()?.rows ?? []).filter((row) => rowTime(row) >= props.since).slice(0, DETAIL_CAP));
  const pageRows = () => rows().slice(props.page * DETAIL_PAGE_SIZE, (props.page + 1) * DETAIL_PAGE_SIZE);
  const poolHasMore = () => props.store.pool()?.hasMore === true;
  const canGoOn = () => props.page + 1 < DETAIL_MAX_PAGES && (rows().length > (props.page + 1) * DETAIL_PAGE_SIZE || poolHasMore());
  const next = async () => {
    const wanted = (props.page + 2) * DETAIL_PAGE_SIZE;
    const held = (pool: { rows: StatementRow[] }) => pool.rows.filter((row) => rowTime(row) >= props.since).length >= wanted;
    await props.store.loadMoreRows((pool) => held(pool) || (pool.rows.length > 0 && rowTime(pool.rows[pool.rows.length - 1]!) < props.since));
    if (rows().length > (props.page + 1) * DETAIL_PAGE_SIZE) props.onPage(props.page + 1);
  };
  return (
    <SettingsCard class="px-4 py-3">
      <div class="flex items-center justify-between gap-3">
        <span class="text-sm font-medium text-fg">{translate("settings.usage.cost.detailTitle")}</span>
        <Show when={!open()}>
          <SettingsButton onClick={() => setOpen(true)} data-usage-detail-open="">
            {translate("settings.usage.cost.detailOpen")}
          </SettingsButton>
        </Show>
      </div>
      <Show when={open()}>
        <div class="mt-2 divide-y divide-panel-3" data-usage-detail="">
          <Show when={pageRows().length > 0} fallback={<div class="py-3 text-sm text-muted">{translate("settings.usage.cost.empty")}</div>}>
            <For each={pageRows()}>
              {(row) => {
                const direction = creditDirection(row.amount_ucr);
                return (
                  <div class="flex items-center gap-3 py-2 text-xs" data-usage-detail-row={row.statement_id}>
                    <span class="w-32 shrink-0 font-mono text-muted">{formatDateTime(rowTime(row))}</span>
                    <span class="w-20 shrink-0 truncate text-fg">{sceneText(row.meter_key)}</span>
                    <span class="min-w-0 flex-1 truncate text-muted" title={modelOfRow(row) ?? ""}>
                      {modelOfRow(row) ?? ""}
                      <Show when={typeof row.metered_quantity === "number"}>
                        {` · ${row.metered_quantity}${row.metered_unit ? ` ${row.metered_unit}` : ""}`}
                      </Show>
                    </span>
                    <span class={`shrink-0 font-mono ${direction === "spent" ? "text-danger" : direction === "received" ? "text-success" : "text-muted"}`}>{formatSignedCredits(row.amount_ucr)}</span>
                    <Show when={typeof row.balance_after_credits === "number"}>
                      <span class="w-28 shrink-0 text-right text-muted">{translate("settings.billing.detail.balanceAfter", { value: row.balance_after_credits! })}</span>
                    </Show>
                  </div>
                );
              }}
            </For>
          </Show>
        </div>
        <div class="mt-2 flex items-center gap-2 text-xs text-muted">
          <SettingsButton disabled={props.page === 0} onClick={() => props.onPage(props.page - 1)}>
            {translate("settings.usage.cost.pagePrev")}
          </SettingsButton>
          <span>{props.page + 1}</span>
          <SettingsButton disabled={!canGoOn()} busy={props.store.walking()} onClick={() => void next()} data-usage-detail-next="">
            {translate("settings.usage.cost.pageNext")}
          </SettingsButton>
          <Show when={props.store.walking()}>
            <Spinner />
          </Show>
          <Show when={rows().length >= DETAIL_CAP}>
            <span>{translate("settings.usage.cost.detailCap", { count: DETAIL_CAP })}</span>
          </Show>
        </div>
      </Show>
    </SettingsCard>
  );
}
