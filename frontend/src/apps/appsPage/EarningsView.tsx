// The author's tip earnings: the totals, each app's share, and the tips received, twenty at a time.
import { createSignal, For, Match, onMount, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { fetchMyTips, fetchMyTipsSummary } from "../api/market";
import { formatPoints } from "../tip";
import { appendTips, barWidth, distribution, tipIdOf, tipTime, type AppShare } from "./earningsRules";

type Loaded = { kind: "loading" } | { kind: "needLogin" } | { kind: "failed" } | { kind: "ready"; points: number; count: number; shares: AppShare[] };

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === "string" ? value : "");

export function EarningsView(): JSX.Element {
  const [loaded, setLoaded] = createSignal<Loaded>({ kind: "loading" });
  const [rows, setRows] = createSignal<unknown[]>([]);
  const [cursor, setCursor] = createSignal<string | null>(null);
  const [loadingMore, setLoadingMore] = createSignal(false);

  async function load(): Promise<void> {
    setLoaded({ kind: "loading" });
    const [summary, tips] = await Promise.all([fetchMyTipsSummary(), fetchMyTips(undefined, 20)]);
    if (summary.kind === "needLogin" || tips.kind === "needLogin") return void setLoaded({ kind: "needLogin" });
    if (summary.kind === "error" && tips.kind === "error") return void setLoaded({ kind: "failed" });
    const listed = tips.kind === "ok" ? tips.items : [];
    setRows(listed);
    setCursor(tips.kind === "ok" ? tips.nextCursor : null);
    const shares = summary.kind === "ok" ? distribution(summary.summary.apps) : [];
    setLoaded({
      kind: "ready",
      points: summary.kind === "ok" ? num(summary.summary.total_points) : 0,
      count: summary.kind === "ok" ? num(summary.summary.total_count) : listed.length,
      shares,
    });
  }

  async function loadMore(): Promise<void> {
    const next = cursor();
    if (!next || loadingMore()) return;
    setLoadingMore(true);
    const more = await fetchMyTips(next, 20);
    setLoadingMore(false);
    if (more.kind !== "ok") return void showToast(translate("apps.earnings.loadFailed"), "error");
    setRows((listed) => appendTips(listed, more.items));
    setCursor(more.nextCursor);
  }

  onMount(() => void load());
  const cell = "px-2 py-1.5 text-left";
  return (
    <div class="flex flex-col gap-4 p-6" data-apps-earnings-view>
      <h1 class="text-lg font-medium">{translate("apps.earnings.nav")}</h1>
      <Switch>
        <Match when={loaded().kind === "loading"}>
          <p class="text-sm text-muted">{translate("apps.loading")}</p>
        </Match>
        <Match when={loaded().kind === "needLogin"}>
          <p class="text-sm text-muted" data-apps-earnings-state="needLogin">
            {translate("apps.earnings.needLogin")}
          </p>
        </Match>
        <Match when={loaded().kind === "failed"}>
          <p class="flex items-center gap-2 text-sm text-danger">
            {translate("apps.earnings.loadFailed")}
            <button type="button" class="underline" onClick={() => void load()}>
              {translate("common.retry")}
            </button>
          </p>
        </Match>
        <Match when={loaded().kind === "ready" && (loaded() as Extract<Loaded, { kind: "ready" }>)}>
          {(ready) => (
            <>
              <div class="grid grid-cols-3 gap-3">
                <Stat label={translate("apps.earnings.statPoints")} value={formatPoints(ready().points)} />
                <Stat label={translate("apps.earnings.statCount")} value={String(ready().count)} />
                <Stat label={translate("apps.earnings.statApps")} value={String(ready().shares.length)} />
              </div>
              <Show when={ready().shares.length > 0}>
                <section class="flex flex-col gap-2 rounded-xl border border-border bg-elevated p-4">
                  <For each={ready().shares}>
                    {(share) => (
                      <div class="flex items-center gap-3 text-xs">
                        <span class="w-32 truncate">{share.name}</span>
                        <span class="h-2 flex-1 overflow-hidden rounded-full bg-panel-2">
                          <span class="block h-full rounded-full bg-accent" style={{ width: `${barWidth(share.share)}%` }} />
                        </span>
                        <span class="w-24 text-right text-muted">
                          {formatPoints(share.points)} · {Math.round(share.share * 100)}%
                        </span>
                      </div>
                    )}
                  </For>
                </section>
              </Show>
              <Show when={rows().length > 0} fallback={<p class="text-sm text-muted">{translate("apps.earnings.empty")}</p>}>
                <table class="w-full text-xs" data-apps-tips>
                  <tbody>
                    <For each={rows() as Record<string, unknown>[]}>
                      {(row) => (
                        <tr data-tip-id={tipIdOf(row)} class={`border-t border-border ${row.status === "reversed" ? "line-through opacity-70" : ""}`}>
                          <td class={cell}>{tipTime(row.created_at)}</td>
                          <td class={cell}>{text(row.app_name) || "—"}</td>
                          <td class={cell}>{text(row.sender_name ?? row.from_name) || translate("apps.earnings.anonymous")}</td>
                          <td class={cell}>{formatPoints(num(row.amount))}</td>
                          <td class={cell}>{row.message_hidden === true ? translate("apps.earnings.messageHidden") : text(row.message)}</td>
                          <td class={cell}>{translate(row.status === "reversed" ? "apps.earnings.statusReversed" : "apps.earnings.statusReceived")}</td>
                        </tr>
                      )}
                    </For>
                  </tbody>
                </table>
                <Show when={cursor()}>
                  <button type="button" class="self-center rounded-md border border-border px-3 py-1 text-xs hover:bg-panel-2" disabled={loadingMore()} onClick={() => void loadMore()}>
                    {translate("apps.earnings.loadMore")}
                  </button>
                </Show>
              </Show>
            </>
          )}
        </Match>
      </Switch>
    </div>
  );
}

function Stat(props: { label: string; value: string }): JSX.Element {
  return (
    <div class="rounded-xl border border-border bg-elevated p-4">
      <div class="text-xs text-muted">{props.label}</div>
      <div class="text-lg font-medium">{props.value}</div>
    </div>
  );
}
