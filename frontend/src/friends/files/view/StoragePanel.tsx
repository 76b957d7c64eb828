// The local storage panel of the "me" view: what the attachment cache holds on this machine, and
// clearing single items. Protected items (still used by a send) cannot be cleared; clearing a
// copy still being received asks with the stop wording and allows a partial clear.
import { createSignal, For, Show } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import { friendReception } from "../../bridge";
import { isPlainRecord } from "../../protocol";
import { fileErrorTextKey, fileText, formatBytes, storageText, type StorageTextKey } from "../fileTexts";

export interface StorageItem {
  area: "received" | "selected";
  key: string;
  name: string;
  storedBytes: number;
  state: string;
  protected?: boolean;
}

export interface StorageReport {
  attachmentBytes: number;
  partialBytes: number;
  metadataBytes: number;
  freeBytes: number;
  items: StorageItem[];
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function parseStorageReport(answer: unknown): StorageReport {
  if (!isPlainRecord(answer)) throw new Error("invalid_response");
  const items = (Array.isArray(answer.items) ? answer.items : []).filter(
    (item): item is StorageItem => isPlainRecord(item) && (item.area === "received" || item.area === "selected") && typeof item.key === "string",
  );
  return {
    attachmentBytes: num(answer.attachmentBytes),
    partialBytes: num(answer.partialBytes),
    metadataBytes: num(answer.metadataBytes),
    freeBytes: num(answer.freeBytes),
    items: items.map((item) => ({ ...item, name: String(item.name ?? item.key), storedBytes: num(item.storedBytes), state: String(item.state ?? "") })),
  };
}

export function StoragePanel() {
  const language = () => currentLanguage();
  const t = (key: StorageTextKey) => storageText(language(), key);
  const [open, setOpen] = createSignal(false);
  const [report, setReport] = createSignal<StorageReport | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [failed, setFailed] = createSignal(false);
  const [clearError, setClearError] = createSignal<string | null>(null);
  const [asking, setAsking] = createSignal<StorageItem | null>(null);
  let loaded = false;
  let run = 0;

  async function load(): Promise<void> {
    const at = ++run;
    setLoading(true);
    setFailed(false);
    try {
      const answer = parseStorageReport(await friendReception("storage"));
      if (at === run) setReport(answer);
    } catch {
      if (at === run) setFailed(true);
    } finally {
      if (at === run) setLoading(false);
    }
  }

  function toggle(): void {
    setOpen(!open());
    if (open() && !loaded) {
      loaded = true;
      void load();
    }
  }

  async function clear(item: StorageItem): Promise<void> {
    setAsking(null);
    setClearError(null);
    try {
      await friendReception("storage/clear", { area: item.area, key: item.key, allowPartial: item.state !== "ready" });
    } catch (failure) {
      setClearError(fileText(language(), fileErrorTextKey(failure)));
    }
    await load();
  }

  const Section = (section: { area: "received" | "selected" }) => {
    const items = () => (report()?.items ?? []).filter((item) => item.area === section.area);
    return (
      <Show when={items().length}>
        <h4 class="fc-storage-area">{t(section.area)}</h4>
        <ul class="fc-storage-items">
          <For each={items()}>
            {(item) => (
              <li class="fc-storage-item" data-key={item.key} data-state={item.state}>
                <span class="fc-storage-name" title={item.name}>{item.name}</span>
                <span class="fc-storage-size">{formatBytes(item.storedBytes)}</span>
                <Show when={item.state === "receiving"}><span class="fc-mark">{t("partial")}</span></Show>
                <Show when={item.state === "clearing"}><span class="fc-mark">{t("clearing")}</span></Show>
                <Show when={item.protected} fallback={
                  <button type="button" class="fc-link fc-storage-clear" onClick={() => setAsking(item)}>{t("clear")}</button>
                }>
                  <span class="fc-mark" title={t("protected")}>{t("protected")}</span>
                </Show>
              </li>
            )}
          </For>
        </ul>
      </Show>
    );
  };

  return (
    <section class="fc-storage" data-open={open() ? "" : undefined}>
      <header class="fc-storage-head">
        <button type="button" class="fc-storage-toggle" aria-expanded={open()} onClick={toggle}>{t("title")}</button>
        <Show when={open()}>
          <button type="button" class="fc-link" onClick={() => void load()}>{t("refresh")}</button>
        </Show>
      </header>
      <Show when={open()}>
        <p class="fc-storage-hint">{t("hint")}</p>
        <Show when={!failed()} fallback={<p class="fc-storage-unavailable" role="alert">{t("unavailable")}</p>}>
          <Show when={report()} fallback={<p>{loading() ? t("loading") : ""}</p>}>
            {(shown) => (
              <>
                <dl class="fc-storage-sizes">
                  <dt>{t("files")}</dt><dd data-size="files">{formatBytes(shown().attachmentBytes)}</dd>
                  <dt>{t("partial")}</dt><dd data-size="partial">{formatBytes(shown().partialBytes)}</dd>
                  <dt>{t("metadata")}</dt><dd data-size="metadata">{formatBytes(shown().metadataBytes)}</dd>
                  <dt>{t("free")}</dt><dd data-size="free">{formatBytes(shown().freeBytes)}</dd>
                </dl>
                <Show when={shown().items.length} fallback={<p class="fc-storage-empty">{t("empty")}</p>}>
                  <Section area="received" />
                  <Section area="selected" />
                </Show>
              </>
            )}
          </Show>
        </Show>
        <Show when={clearError()}>{(text) => <p class="fc-file-error" role="alert">{text()}</p>}</Show>
        <Show when={asking()}>
          {(item) => (
            <div class="fc-confirm" role="alertdialog" aria-label={t("title")}>
              <p>{item().state === "receiving" ? t("partialConfirm") : t("confirm")}</p>
              <button type="button" class="fc-link" onClick={() => setAsking(null)}>{t("cancel")}</button>
              <button type="button" class="fc-confirm-ok" onClick={() => void clear(item())}>
                {item().state === "receiving" ? t("stop") : t("clear")}
              </button>
            </div>
          )}
        </Show>
      </Show>
    </section>
  );
}
