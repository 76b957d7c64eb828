// The display section: the tool-group style, the theme, and the language, font size, reduced
// motion and notification switches.
import { createSignal, For, onMount, type JSX } from "solid-js";
import { currentLanguage, type Language } from "../../../foundation/i18n/language";
import { translate } from "../../../foundation/i18n/translate";
import { loadImportedThemes } from "../../../foundation/settings/agentTheme";
import { getSetting, loadSettings, setToolGroupStyle } from "../../../foundation/settings/store";
import { showToast } from "../../../foundation/ui";
import { ToolGroupPreview } from "../../../conversation/transcript/ToolGroupPreview";
import { errorText } from "../engineList";
import { saveSetting } from "../saveSetting";
import { SegmentedControl, SettingsCard, SettingsRow, SettingsSection, Switch } from "../widgets";
import { DISPLAY_FONT_SIZES, displayFontSize, displayReduceMotion, setDisplayFontSize, setDisplayLanguage, setDisplayReduceMotion, type DisplayFontSize } from "./displayPreferences";
import { readToolGroupStyle, TOOL_GROUP_STYLES, type ToolGroupStyle } from "./displayModel";
import { ThemeBlock } from "./ThemeBlock";

/** The notification switches: labels written in both languages here, all on by default. */
const NOTIFICATION_SWITCHES = [
  {
    path: "notifications.sessionEnd",
    zh: ["会话结束系统通知", "会话完成或出错时发系统通知（窗口聚焦时不打扰）"],
    en: ["Session-end notification", "Notify when a session completes or errors (suppressed while focused)"],
  },
  {
    path: "notifications.pendingInteraction",
    zh: ["待回答/待审批通知", "会话等待回答或审批时发系统通知（窗口聚焦时不打扰）"],
    en: ["Pending question/approval notification", "Notify when a session waits for an answer or approval (suppressed while focused)"],
  },
  {
    path: "notifications.sound",
    zh: ["操作提示音", "等待回答/审批、会话完成或出错时播放提示音（窗口聚焦时也播放）"],
    en: ["Interaction sound", "Play a sound when an answer or approval is awaited, or a session completes or errors (also while focused)"],
  },
  {
    path: "display.showAppUpdateNotifications",
    zh: ["应用更新通知", "有应用可更新时弹出右下角提示，关闭后不再自动弹出"],
    en: ["App update notification", "Show a notice in the lower right when an app can be updated; once closed it no longer pops up"],
  },
] as const;

function ToolGroupBlock(): JSX.Element {
  const [busy, setBusy] = createSignal(false);
  const current = () => readToolGroupStyle(getSetting("display.toolGroupStyle"));
  const choose = async (style: ToolGroupStyle) => {
    setBusy(true);
    try {
      await setToolGroupStyle(style);
    } catch (error) {
      showToast(errorText(error), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsSection title={translate("settings.display.toolGroupTitle")} testId="tool-group">
      <p class="mb-3 text-xs text-muted">{translate("settings.display.toolGroupIntro")}</p>
      <div class="grid grid-cols-[repeat(auto-fill,minmax(17rem,1fr))] gap-3">
        <For each={TOOL_GROUP_STYLES}>
          {(style) => (
            <button
              type="button"
              disabled={busy()}
              aria-pressed={current() === style}
              data-tool-group-style={style}
              class={`flex flex-col gap-2 rounded-[var(--ma-radius)] border bg-panel p-3 text-left transition-colors disabled:cursor-wait disabled:opacity-60 ${current() === style ? "border-accent ring-1 ring-accent" : "border-panel-3 hover:border-muted"}`}
              onClick={() => current() !== style && void choose(style)}
            >
              <span class="flex items-center gap-2 text-sm text-fg">
                <span class={`inline-block h-3 w-3 rounded-full border ${current() === style ? "border-accent bg-accent" : "border-muted"}`} aria-hidden="true" />
                {translate(`settings.display.toolGroupStyle.${style}`)}
              </span>
              <ToolGroupPreview style={style} />
            </button>
          )}
        </For>
      </div>
    </SettingsSection>
  );
}

function OtherBlock(): JSX.Element {
  const on = (path: string) => getSetting(path) !== false;
  return (
    <SettingsSection title={translate("settings.display.otherTitle")} testId="other">
      <SettingsCard>
        <SettingsRow label={translate("settings.display.language")}>
          <SegmentedControl<Language>
            value={currentLanguage()}
            label={translate("settings.display.language")}
            attrs={{ "data-display-language": "" }}
            options={[
              { value: "zh", label: "中文" },
              { value: "en", label: "English" },
            ]}
            onChange={(value) => void setDisplayLanguage(value)}
          />
        </SettingsRow>
        <SettingsRow label={translate("settings.display.fontSize")}>
          <SegmentedControl<DisplayFontSize>
            value={displayFontSize()}
            label={translate("settings.display.fontSize")}
            attrs={{ "data-display-font-size": "" }}
            options={DISPLAY_FONT_SIZES.map((size) => ({ value: size, label: translate(`settings.display.fontSize.${size}`) }))}
            onChange={(size) => void setDisplayFontSize(size)}
          />
        </SettingsRow>
        <SettingsRow label={translate("settings.display.reduceMotionTitle")} tip={translate("settings.display.reduceMotionTip")}>
          <Switch
            checked={displayReduceMotion()}
            title={translate("settings.display.reduceMotionTitle")}
            attrs={{ "data-display-switch": "display.reduceMotion" }}
            onChange={(next) => void setDisplayReduceMotion(next)}
          />
        </SettingsRow>
        <For each={NOTIFICATION_SWITCHES}>
          {(entry) => {
            const text = () => entry[currentLanguage()];
            return (
              <SettingsRow label={text()[0]} tip={text()[1]}>
                <Switch checked={on(entry.path)} title={text()[0]} attrs={{ "data-display-switch": entry.path }} onChange={(next) => void saveSetting(entry.path, next)} />
              </SettingsRow>
            );
          }}
        </For>
      </SettingsCard>
    </SettingsSection>
  );
}

export function DisplaySection(): JSX.Element {
  onMount(() => {
    void loadSettings(true);
    void loadImportedThemes(true);
  });
  return (
    <div data-display-section="">
      <ToolGroupBlock />
      <ThemeBlock />
      <OtherBlock />
    </div>
  );
}
