// One app in the page's grid: cover, icon, name, marks, developer, description, numbers and the
// buttons for what can be done with it here.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { MarketItem } from "../api/market";
import { MarketImage } from "../marketImages";
import { AppCover } from "./AppCover";
import { FeedbackLine, MobileBadge } from "./AppMarks";
import { AppButtons, type CardState } from "./AppButtons";
import type { Feedback, PageActions } from "./pageActions";
import { developerName, formatDownloads, iconLetter, semanticMarks, stageBadgeKey, type AppsTab } from "./pageRules";
import { Highlighted } from "./Highlighted";

export interface AppCardProps {
  item: MarketItem;
  tab: AppsTab | "search";
  rank?: number;
  query: string;
  state: CardState;
  actions: PageActions;
  feedback?: Feedback;
  coverRevision: number;
  onOpen(): void;
  onEdit(): void;
  onMenu(x: number, y: number): void;
}

export function AppCard(props: AppCardProps): JSX.Element {
  const item = () => props.item;
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  const fromButton = (event: Event) => event.target instanceof Element && event.target.closest("button") !== null;
  return (
    <article
      tabIndex={0}
      data-app-card={item().id}
      class="col-span-2 flex min-w-0 cursor-pointer flex-col rounded-xl border border-border bg-elevated outline-none transition hover:border-accent/50 focus-visible:ring-2 focus-visible:ring-accent"
      onClick={(event) => {
        if (!fromButton(event)) props.onOpen();
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter" && !fromButton(event)) props.onOpen();
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onMenu(event.clientX, event.clientY);
      }}
    >
      <AppCover id={item().id} revision={props.coverRevision}>
        <Show when={props.rank !== undefined}>
          <span class="absolute left-2 top-2 rounded-md bg-canvas/80 px-1.5 py-0.5 text-[11px] font-medium">#{props.rank}</span>
        </Show>
        <Show when={props.tab === "published"}>
          <span class="absolute right-2 top-2 rounded-md bg-canvas/80 px-1.5 py-0.5 text-[11px]">{translate(stageBadgeKey(item().stage))}</span>
          <button type="button" class="absolute bottom-2 right-2 rounded-md bg-canvas/80 px-2 py-0.5 text-[11px] hover:text-accent" onClick={() => props.onEdit()}>
            {translate("apps.published.uploadImage")}
          </button>
        </Show>
      </AppCover>
      <div class="flex min-w-0 flex-1 flex-col gap-2 p-3">
        <div class="flex min-w-0 items-center gap-2">
          <span class="relative flex h-9 w-9 shrink-0 items-center justify-center overflow-hidden rounded-lg bg-panel-2 text-sm font-medium">
            {iconLetter(item().name)}
            <Show when={text(item().iconUrl)}>
              <MarketImage src={text(item().iconUrl)} loading="lazy" alt="" class="absolute inset-0 h-full w-full object-cover" />
            </Show>
          </span>
          <div class="min-w-0 flex-1">
            <div class="flex min-w-0 items-center gap-1.5">
              <span class="truncate text-sm font-medium" data-app-name>
                <Highlighted text={item().name} query={props.query} />
              </span>
              <Show when={item().visibility === "private"}>
                <span class="shrink-0 text-[11px] text-muted">🔒</span>
              </Show>
              <MobileBadge item={item()} />
              <Show when={props.tab === "search" && semanticMarks(item().score ?? item().semantic_score) > 0}>
                <span class="shrink-0 text-[11px] text-accent" data-semantic-marks>
                  {"●".repeat(semanticMarks(item().score ?? item().semantic_score))}
                </span>
              </Show>
            </div>
            <div class="truncate text-xs text-muted">{developerName(item())}</div>
          </div>
        </div>
        <p class="line-clamp-2 min-h-[2.5em] text-xs text-muted" data-app-description>
          <Highlighted text={text(item().description)} query={props.query} />
        </p>
        <div class="flex flex-wrap items-center gap-3 text-[11px] text-muted">
          <span>{translate("apps.meta.downloads", { count: formatDownloads(item().downloads) })}</span>
          <span>★ {(typeof item().rating === "number" ? item().rating! : 0).toFixed(1)}</span>
          <Show when={text(item().version)}>
            <span>v{text(item().version)}</span>
          </Show>
          <Show when={props.tab === "mine" && props.state.hasUpdate}>
            <span class="text-accent">{translate("apps.mine.updatable")}</span>
          </Show>
        </div>
        <div class="mt-auto flex flex-wrap items-center gap-2">
          <AppButtons item={item()} tab={props.tab} state={props.state} actions={props.actions} onEdit={props.onEdit} />
        </div>
        <FeedbackLine feedback={props.feedback} />
      </div>
    </article>
  );
}

