// The theme block of the display section: import, folder and refresh; the light / dark base; the
// grid of the system card and every theme the engine lists.
import Check from "lucide-solid/icons/check";
import Upload from "lucide-solid/icons/upload";
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import {
  importedThemes,
  importedThemesFailed,
  loadImportedThemes,
  selectedAgentTheme,
  setAgentTheme,
} from "../../../foundation/settings/agentTheme";
import { canonicalThemeId, DEFAULT_FAMILY, PALETTES, type PaletteTokens } from "../../../foundation/settings/palettes";
import { resolveTheme, setThemePreference, themePreference } from "../../../foundation/settings/shellTheme";
import { showToast } from "../../../foundation/ui";
import { errorText, FolderButton, RefreshButton } from "../engineList";
import { Badge, SegmentedControl, SettingsButton, SettingsCard, SettingsRow, SettingsSection } from "../widgets";
import { importedThemeOf, THEME_IMPORT_LIMIT_BYTES, themeCard, THEMES_FOLDER } from "./displayModel";

type BaseChoice = "light" | "dark" | "system";

function shownBase(): BaseChoice {
  const preference = themePreference();
  return preference === "system" ? "system" : resolveTheme(preference);
}

function Swatch(props: { tokens: PaletteTokens }): JSX.Element {
  return (
    <div class="flex h-12 flex-1 flex-col justify-between p-1.5" style={{ background: props.tokens.base }}>
      <div class="h-1.5 w-3/4 rounded-sm" style={{ background: props.tokens.fg, opacity: 0.8 }} />
      <div class="flex gap-1">
        <div class="h-3 flex-1 rounded-sm" style={{ background: props.tokens.panel }} />
        <div class="h-3 w-3 rounded-sm" style={{ background: props.tokens.accent }} />
      </div>
    </div>
  );
}

function ThemeTile(props: { id: string; name: string; title?: string; light: PaletteTokens; dark: PaletteTokens; badge?: JSX.Element; current: boolean; disabled?: boolean; onPick: () => void }): JSX.Element {
  return (
    <button
      type="button"
      class={`flex flex-col overflow-hidden rounded-md border text-left transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${props.current ? "border-accent ring-1 ring-accent" : "border-panel-3 hover:border-muted"}`}
      title={props.title}
      disabled={props.disabled}
      aria-pressed={props.current}
      data-theme-card={props.id}
      onClick={() => props.onPick()}
    >
      <div class="relative flex w-full">
        <Swatch tokens={props.light} />
        <Swatch tokens={props.dark} />
        <Show when={props.badge}>
          <span class="absolute right-1 top-1 rounded bg-elevated shadow-sm">{props.badge}</span>
        </Show>
      </div>
      <div class="flex w-full items-center gap-1.5 px-2 py-1.5">
        <span class="min-w-0 flex-1 truncate text-xs text-fg">{props.name}</span>
        <Show when={props.current}>
          <Check size={12} class="shrink-0 text-accent" aria-hidden="true" />
        </Show>
      </div>
    </button>
  );
}

export function ThemeBlock(): JSX.Element {
  const [base, setBase] = createSignal<BaseChoice>(shownBase());
  const [importing, setImporting] = createSignal(false);
  let fileInput: HTMLInputElement | undefined;

  onMount(() => {
    const follow = () => setBase(shownBase());
    window.addEventListener("zuviThemeChanged", follow);
    onCleanup(() => window.removeEventListener("zuviThemeChanged", follow));
  });

  const current = () => canonicalThemeId(selectedAgentTheme());
  const cards = () => importedThemes().map((theme) => themeCard(theme, importedThemes()));

  const refresh = async () => {
    await loadImportedThemes(true);
    if (importedThemesFailed()) showToast(translate("settings.loadFailed"), "error");
  };

  const importFile = async (file: File) => {
    if (file.size > THEME_IMPORT_LIMIT_BYTES) {
      showToast(translate("settings.display.themeImportTooLarge"), "error");
      return;
    }
    setImporting(true);
    try {
      const answer = await agentApi.importTheme!(await file.text());
      await loadImportedThemes(true);
      const theme = importedThemeOf(answer);
      if (theme) void setAgentTheme(theme.id);
      showToast(translate("settings.display.themeImported", { name: theme?.name ?? file.name }), "success");
    } catch (error) {
      showToast(`${translate("settings.display.themeImportFailed")}：${errorText(error)}`, "error");
    } finally {
      setImporting(false);
    }
  };

  const actions = (
    <>
      <input
        ref={fileInput}
        type="file"
        accept=".json,application/json"
        class="hidden"
        data-theme-import-input=""
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          event.currentTarget.value = "";
          if (file) void importFile(file);
        }}
      />
      <SettingsButton busy={importing()} onClick={() => fileInput?.click()} data-theme-import="">
        <Upload size={12} aria-hidden="true" />
        {translate("settings.display.themeImport")}
      </SettingsButton>
      <FolderButton path={THEMES_FOLDER} />
      <RefreshButton onClick={() => void refresh()} />
    </>
  );

  return (
    <SettingsSection title={translate("settings.display.themeTitle")} actions={actions} testId="theme">
      <SettingsCard>
        <SettingsRow label={translate("settings.display.baseTitle")} tip={translate("settings.display.baseTip")}>
          <SegmentedControl<BaseChoice>
            value={base()}
            label={translate("settings.display.baseTitle")}
            attrs={{ "data-theme-base": "" }}
            options={[
              { value: "light", label: translate("settings.display.theme.light") },
              { value: "dark", label: translate("settings.display.theme.dark") },
              { value: "system", label: translate("settings.display.theme.system") },
            ]}
            onChange={(value) => {
              setThemePreference(value);
              setBase(shownBase());
            }}
          />
        </SettingsRow>
        <div class="grid grid-cols-[repeat(auto-fill,minmax(8.5rem,1fr))] gap-3 p-4" data-theme-grid="">
          <ThemeTile
            id="system"
            name={translate("settings.display.themeSystem")}
            title={translate("settings.display.themeSystemTip")}
            light={PALETTES[DEFAULT_FAMILY.light].light}
            dark={PALETTES[DEFAULT_FAMILY.dark].dark}
            current={current() === "system"}
            onPick={() => void setAgentTheme("system")}
          />
          <For each={cards()}>
            {(card) => (
              <ThemeTile
                id={card.id}
                name={card.name}
                title={card.corrupted ? `${translate("settings.display.themeCorrupted")}：${card.error}` : card.name}
                light={card.light}
                dark={card.dark}
                badge={<Badge tone={card.builtin ? "muted" : "accent"}>{translate(card.builtin ? "settings.display.themeBuiltin" : "settings.display.themeUser")}</Badge>}
                current={current() === card.id}
                disabled={card.corrupted}
                onPick={() => void setAgentTheme(card.id)}
              />
            )}
          </For>
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
