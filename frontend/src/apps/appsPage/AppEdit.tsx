// An author's page for one published app: who may use it, its icon and cover, what the market
// knows of it, and unpublishing. The text fields are shown but cannot be saved yet.
import { createResource, createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { AppAccessPanel } from "../access/AppAccessPanel";
import { deleteScreenshot, uploadAppIcon, uploadScreenshot, type MarketItem } from "../api/market";
import { MarketImage } from "../marketImages";
import { invalidateCovers, screenshotsOf } from "./coverCache";
import type { PageActions } from "./pageActions";
import { formatDownloads, iconLetter, stageBadgeKey } from "./pageRules";

interface EditProps {
  id: string;
  item: MarketItem | undefined;
  actions: PageActions;
  onBack(): void;
  onChanged(): void;
  onUnpublish(item: MarketItem): void;
}

const panel = "flex flex-col gap-3 rounded-xl border border-border bg-elevated p-4";
const buttonClass = "rounded-md border border-border px-2.5 py-1 text-xs hover:bg-panel-2 disabled:opacity-60";

export function AppEdit(props: EditProps): JSX.Element {
  const item = (): MarketItem => props.item ?? { id: props.id, name: props.id };
  const [shots, { refetch }] = createResource(() => props.id, (id) => screenshotsOf(id));
  const [iconRevision, setIconRevision] = createSignal(0);
  const [confirmDelete, setConfirmDelete] = createSignal(false);
  const [note, setNote] = createSignal<{ error: boolean; text: string } | null>(null);

  function changed(text: string): void {
    setNote({ error: false, text });
    invalidateCovers(props.id);
    props.onChanged();
    void refetch();
  }
  const failed = (outcome: { error?: string; message?: string }): void => void setNote({ error: true, text: outcome.message || outcome.error || translate("apps.action.failed") });

  async function uploadIcon(file: File | undefined): Promise<void> {
    if (!file) return;
    const outcome = await uploadAppIcon(props.id, file);
    if (!outcome.ok) return failed(outcome);
    setIconRevision((n) => n + 1);
    changed(translate("apps.edit.iconUpdated"));
  }
  async function uploadCover(file: File | undefined): Promise<void> {
    if (!file) return;
    const outcome = await uploadScreenshot(props.id, file);
    if (!outcome.ok) return failed(outcome);
    changed(translate("apps.edit.coverUploaded"));
  }
  async function deleteCover(): Promise<void> {
    if (!confirmDelete()) return void setConfirmDelete(true);
    setConfirmDelete(false);
    const outcome = await deleteScreenshot(props.id, 0);
    if (!outcome.ok) return failed({});
    changed(translate("apps.edit.coverDeleted"));
  }

  const picker = (onFile: (file: File | undefined) => void, label: string, extra = "") => (
    <label class={`${buttonClass} cursor-pointer ${extra}`}>
      {label}
      <input type="file" accept="image/*" class="hidden" onChange={(event) => void onFile(event.currentTarget.files?.[0])} />
    </label>
  );
  const text = (value: unknown) => (typeof value === "string" ? value : "");

  return (
    <div class="flex flex-col gap-4 p-6" data-apps-edit={props.id}>
      <button type="button" class="self-start text-xs text-muted hover:text-fg" onClick={() => props.onBack()}>
        ← {translate("apps.detail.back", { tab: translate("apps.tab.published") })}
      </button>
      <h1 class="text-lg font-medium">{item().name}</h1>
      <Show when={note()}>{(shown) => <p class={`text-xs ${shown().error ? "text-danger" : "text-accent"}`} data-apps-edit-note>{shown().text}</p>}</Show>
      <div class="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <section class={panel}>
          <div class="flex items-center gap-3">
            <span class="relative flex h-14 w-14 items-center justify-center overflow-hidden rounded-xl bg-panel-2 text-lg font-medium">
              {iconLetter(item().name)}
              <Show when={text(item().iconUrl) ? `rev-${iconRevision()}` : ""} keyed>
                {(_key) => <MarketImage src={text(item().iconUrl)} preferLocal={iconRevision() === 0} alt="" class="absolute inset-0 h-full w-full object-cover" />}
              </Show>
            </span>
            {picker(uploadIcon, translate("apps.edit.changeIcon"))}
          </div>
          <Show
            when={shots()?.[0]}
            fallback={
              <label class="flex cursor-pointer flex-col items-center gap-1 rounded-lg border border-dashed border-border p-6 text-xs text-muted" data-apps-cover-drop>
                {translate("apps.edit.uploadCover")}
                <span class="text-[11px]">{translate("apps.edit.coverSize")}</span>
                <input type="file" accept="image/*" class="hidden" onChange={(event) => void uploadCover(event.currentTarget.files?.[0])} />
              </label>
            }
            keyed
          >
            {(src) => (
              <div class="flex flex-col gap-2">
                <MarketImage src={src} width={720} alt="" class="h-36 w-full rounded-lg object-cover" />
                <div class="flex gap-2">
                  {picker(uploadCover, translate("apps.edit.changeCover"))}
                  <button type="button" class={`${buttonClass} text-danger`} data-apps-delete-cover onClick={() => void deleteCover()}>
                    {translate(confirmDelete() ? "apps.edit.deleteCoverConfirm" : "apps.edit.deleteCover")}
                  </button>
                </div>
              </div>
            )}
          </Show>
        </section>
        <section class={panel}>
          <AppAccessPanel appId={props.id} onChanged={() => props.onChanged()} />
        </section>
        <section class={panel}>
          <dl class="grid grid-cols-2 gap-2 text-xs">
            <dt class="text-muted">{translate("apps.edit.stage")}</dt>
            <dd>{translate(stageBadgeKey(item().stage))}</dd>
            <dt class="text-muted">{translate("apps.edit.downloads")}</dt>
            <dd>{formatDownloads(item().downloads)}</dd>
            <dt class="text-muted">{translate("apps.edit.rating")}</dt>
            <dd>{(typeof item().rating === "number" ? item().rating! : 0).toFixed(1)}</dd>
            <dt class="text-muted">{translate("apps.edit.publishedAt")}</dt>
            <dd>{text(item().published_at).slice(0, 10) || "—"}</dd>
          </dl>
        </section>
        <section class={panel}>
          <input class="h-8 rounded-md border border-border bg-canvas px-2 text-sm" value={item().name} aria-label={translate("apps.edit.name")} />
          <textarea class="min-h-16 rounded-md border border-border bg-canvas p-2 text-xs" aria-label={translate("apps.edit.description")}>
            {text(item().description)}
          </textarea>
          <input class="h-8 rounded-md border border-border bg-canvas px-2 text-xs" value={(item().tags ?? []).join(", ")} aria-label={translate("apps.edit.tags")} />
          <input class="h-8 rounded-md border border-border bg-canvas px-2 text-xs" value={text(item().version)} aria-label={translate("apps.edit.version")} />
          <button type="button" disabled title={translate("apps.comingSoon")} class={`${buttonClass} self-end`}>
            {translate("apps.edit.save")}
          </button>
        </section>
        <section class={`${panel} border-danger/40`}>
          <h2 class="text-sm font-medium text-danger">{translate("apps.edit.danger")}</h2>
          <p class="text-xs text-muted">{translate("apps.edit.dangerDesc")}</p>
          <div class="flex items-center gap-3">
            <button type="button" class={`${buttonClass} text-danger`} disabled={props.actions.isBusy(props.id)} data-apps-unpublish onClick={() => props.onUnpublish(item())}>
              {translate("apps.edit.unpublish")}
            </button>
            <span class="cursor-not-allowed text-xs text-muted opacity-60">{translate("apps.edit.delete")}</span>
          </div>
        </section>
      </div>
    </div>
  );
}
