// An app's details: what the marketplace says of it, its screenshots, changelog, the permissions
// its installed package asks for, and its reviews with the form to add one. Every market text is
// shown as text, never parsed as markup.
import { createResource, createSignal, For, Match, onMount, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { InstalledApp } from "../api/installed";
import { fetchAppReviews, fetchMarketApp, fetchTipSummary, submitAppReview, type MarketItem } from "../api/market";
import { MarketImage } from "../marketImages";
import { formatPoints } from "../tip";
import { TipDialog } from "../tip/TipDialog";
import { AppButtons, type CardState } from "./AppButtons";
import { FeedbackLine, MobileBadge } from "./AppMarks";
import { screenshotsOf } from "./coverCache";
import type { PageActions } from "./pageActions";
import { developerName, formatDownloads, iconLetter, parseChangelog, permissionKeys, reviewerName, type AppsTab } from "./pageRules";

interface DetailProps {
  id: string;
  tab: AppsTab;
  reviews: boolean;
  installed: InstalledApp | undefined;
  state: CardState;
  actions: PageActions;
  now: number;
  onBack(): void;
}

/** The details of the app the route names, once the marketplace answered. */
export function AppDetailRoute(props: DetailProps): JSX.Element {
  const [item] = createResource(() => props.id, fetchMarketApp);
  return (
    <Switch>
      <Match when={item.loading}>
        <p class="p-6 text-sm text-muted" data-apps-detail-loading>
          正在读取应用详情…
        </p>
      </Match>
      <Match when={item.error}>
        <div class="flex flex-col items-start gap-3 p-6" data-apps-detail-failed>
          <p class="text-sm text-danger">{item.error instanceof Error && item.error.message ? item.error.message : "无法读取该应用详情"}</p>
          <button type="button" class="rounded-md border border-border px-3 py-1 text-xs hover:bg-panel-2" onClick={() => props.onBack()}>
            返回应用列表
          </button>
        </div>
      </Match>
      <Match when={item()}>{(loaded) => <AppDetail {...props} item={loaded()} />}</Match>
    </Switch>
  );
}

const section = "flex flex-col gap-2 rounded-xl border border-border bg-elevated p-4";

function AppDetail(props: DetailProps & { item: MarketItem }): JSX.Element {
  const item = () => props.item;
  const [shots] = createResource(() => props.id, (id) => screenshotsOf(id));
  const [tips] = createResource(() => props.id, fetchTipSummary);
  const [reviews, { refetch: reloadReviews }] = createResource(() => props.id, (id) => fetchAppReviews(id));
  const [score, setScore] = createSignal(0);
  const [comment, setComment] = createSignal("");
  const [tipping, setTipping] = createSignal(false);
  const [reviewNote, setReviewNote] = createSignal<{ error: boolean; text: string } | null>(null);
  let reviewsBox!: HTMLElement;
  let reviewField!: HTMLTextAreaElement;

  const focusReviews = () => {
    reviewsBox.scrollIntoView({ block: "start" });
    reviewField.focus({ preventScroll: true });
  };
  onMount(() => {
    if (props.reviews) queueMicrotask(focusReviews);
  });

  async function sendReview(): Promise<void> {
    if (score() < 1) return void setReviewNote({ error: true, text: translate("apps.detail.reviewPickScore") });
    const outcome = await submitAppReview(props.id, score(), comment());
    if (!outcome.ok) return void setReviewNote({ error: true, text: outcome.message || outcome.error || translate("apps.action.failed") });
    setReviewNote({ error: false, text: translate("apps.detail.reviewSuccess") });
    setScore(0);
    setComment("");
    void reloadReviews();
  }

  const text = (value: unknown) => (typeof value === "string" ? value : "");
  const updatedAt = () => text(item().updated_at ?? item().updatedAt ?? item().published_at);
  const tag = () => (Array.isArray(item().tags) && item().tags!.length ? item().tags![0] : translate("apps.brand"));
  const changelog = () => parseChangelog(item().changelog);

  return (
    <div class="flex flex-col gap-4 p-6" data-apps-detail={props.id}>
      <button type="button" class="self-start text-xs text-muted hover:text-fg" data-apps-detail-back onClick={() => props.onBack()}>
        ← {translate("apps.detail.back", { tab: translate(`apps.tab.${props.tab}`) })}
      </button>
      <div class="relative h-40 overflow-hidden rounded-xl bg-gradient-to-br from-accent/25 to-panel-2">
        <Show when={shots()?.[0]} keyed>
          {(src) => <MarketImage src={src} width={1280} alt="" class="h-full w-full object-cover" />}
        </Show>
        <span class="absolute left-3 top-3 rounded-md bg-canvas/80 px-2 py-0.5 text-xs">{tag()}</span>
      </div>
      <div class="flex flex-wrap items-start gap-4">
        <span class="relative flex h-16 w-16 shrink-0 items-center justify-center overflow-hidden rounded-xl bg-panel-2 text-xl font-medium">
          {iconLetter(item().name)}
          <Show when={text(item().iconUrl)}>
            <MarketImage src={text(item().iconUrl)} preferLocal={props.state.installed} alt="" class="absolute inset-0 h-full w-full object-cover" />
          </Show>
        </span>
        <div class="flex min-w-0 flex-1 flex-col gap-1">
          <div class="flex flex-wrap items-center gap-2">
            <h1 class="text-lg font-medium" data-apps-detail-name>
              {item().name}
            </h1>
            <MobileBadge item={item()} />
            <Show when={(tips()?.count ?? 0) > 0}>
              <span class="rounded-full bg-accent/15 px-2 py-0.5 text-[11px] text-accent">
                {translate("apps.tip.summaryChip", { count: tips()!.count, points: formatPoints(tips()!.total_points) })}
              </span>
            </Show>
          </div>
          <div class="text-xs text-muted">
            {developerName(item())} · {translate("apps.detail.verified")}
          </div>
          <div class="flex flex-wrap gap-3 text-xs text-muted">
            <span>★ {(typeof item().rating === "number" ? item().rating! : 0).toFixed(1)}</span>
            <span>{translate("apps.meta.downloads", { count: formatDownloads(item().downloads) })}</span>
            <Show when={text(item().version)}>
              <span>v{text(item().version)}</span>
            </Show>
            <Show when={updatedAt()}>
              <span>{relativeDays(updatedAt(), props.now)}</span>
            </Show>
          </div>
          <div class="mt-2 flex flex-wrap gap-2">
            <AppButtons item={item()} tab={props.tab} state={props.state} actions={props.actions} onEdit={() => undefined} />
            <button type="button" class="rounded-md border border-border px-2.5 py-1 text-xs hover:bg-panel-2" onClick={() => setTipping(true)}>
              {translate("apps.tip.action")}
            </button>
            <button type="button" class="rounded-md border border-border px-2.5 py-1 text-xs hover:bg-panel-2" onClick={focusReviews}>
              {translate("apps.detail.rate")}
            </button>
          </div>
          <FeedbackLine feedback={props.actions.feedback()[props.id]} />
        </div>
      </div>
      <Show when={(shots()?.length ?? 0) > 0}>
        <section class={section}>
          <h2 class="text-sm font-medium">{translate("apps.detail.screenshots")}</h2>
          <div class="flex gap-3 overflow-x-auto">
            <For each={shots()}>{(src, index) => <MarketImage src={src} width={720} loading="lazy" alt={`${item().name} ${index() + 1}`} class="h-40 shrink-0 rounded-lg" />}</For>
          </div>
        </section>
      </Show>
      <section class={section}>
        <h2 class="text-sm font-medium">{translate("apps.detail.about")}</h2>
        <p class="whitespace-pre-wrap text-xs text-muted">{text(item().description) || translate("apps.detail.noDescription")}</p>
      </section>
      <section class={section} data-apps-changelog>
        <h2 class="text-sm font-medium">{translate("apps.detail.changelog")}</h2>
        <Show when={changelog().length > 0} fallback={<p class="text-xs text-muted">{translate("apps.detail.noChangelog")}</p>}>
          <For each={changelog()}>
            {(line) => (
              <Switch fallback={<p class="text-xs">{line.text}</p>}>
                <Match when={line.kind === "heading"}>
                  <h3 class="pt-1 text-xs font-medium">{line.text}</h3>
                </Match>
                <Match when={line.kind === "item"}>
                  <p class="pl-3 text-xs before:mr-1.5 before:content-['•']">{line.text}</p>
                </Match>
              </Switch>
            )}
          </For>
        </Show>
      </section>
      <section class={section}>
        <h2 class="text-sm font-medium">{translate("apps.detail.permissions")}</h2>
        <ul class="flex flex-wrap gap-2 text-xs">
          <For each={permissionKeys(props.installed?.manifest)}>{(key) => <li class="rounded-md bg-panel-2 px-2 py-0.5">{translate(key)}</li>}</For>
        </ul>
      </section>
      <section ref={reviewsBox} class={section} data-apps-reviews>
        <h2 class="text-sm font-medium">
          {translate("apps.detail.reviews")} <span class="text-xs text-muted">{translate("apps.detail.reviewTotal", { count: reviews()?.total ?? 0 })}</span>
        </h2>
        <div class="flex items-center gap-1" role="radiogroup">
          <For each={[1, 2, 3, 4, 5]}>
            {(n) => (
              <button type="button" role="radio" aria-checked={score() === n} aria-label={`${n}`} class={`text-lg ${n <= score() ? "text-amber-500" : "text-muted"}`} onClick={() => setScore(n)}>
                ★
              </button>
            )}
          </For>
        </div>
        <textarea
          ref={reviewField}
          data-apps-review-field
          class="min-h-16 rounded-md border border-border bg-canvas p-2 text-xs outline-none focus:border-accent"
          placeholder={translate("apps.detail.reviewPlaceholder")}
          value={comment()}
          onInput={(event) => setComment(event.currentTarget.value)}
        />
        <div class="flex items-center gap-3">
          <button type="button" class="rounded-md bg-accent px-3 py-1 text-xs text-white" onClick={() => void sendReview()}>
            {translate("apps.detail.submitReview")}
          </button>
          <Show when={reviewNote()}>{(note) => <span class={`text-xs ${note().error ? "text-danger" : "text-accent"}`}>{note().text}</span>}</Show>
        </div>
        <For each={(reviews()?.items ?? []) as Record<string, unknown>[]}>
          {(review) => (
            <div class="border-t border-border pt-2 text-xs">
              <div class="flex gap-2 text-muted">
                <span class="text-amber-500">{"★".repeat(Math.max(0, Math.min(5, Math.round(Number(review.score) || 0))))}</span>
                <span>{reviewerName(review.user ?? review.user_id)}</span>
                <span>{text(review.created_at).slice(0, 10)}</span>
              </div>
              <p class="whitespace-pre-wrap">{text(review.comment)}</p>
            </div>
          )}
        </For>
      </section>
      <p class="text-center text-[11px] text-muted">{translate("apps.hint.footerDetail")}</p>
      <Show when={tipping()}>
        <TipDialog appId={props.id} appName={item().name} authorName={developerName(item())} onClose={() => setTipping(false)} />
      </Show>
    </div>
  );
}

/** "today" or "n days ago" against the page's clock. */
function relativeDays(when: string, now: number): string {
  const time = Date.parse(when);
  if (!Number.isFinite(time)) return "";
  const days = Math.max(0, Math.floor((now - time) / 86_400_000));
  return days === 0 ? translate("apps.time.today") : translate("apps.time.daysAgo", { count: days });
}
