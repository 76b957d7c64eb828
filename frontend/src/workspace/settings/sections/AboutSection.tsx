// The about section: the app's version, the update controls (desktop shell only) and the way to
// the documentation.
import type { JSX } from "solid-js";
import { desktopRuntimeRecord, openUrlWithFallback } from "../../../foundation/bridge";
import { translate } from "../../../foundation/i18n/translate";
import { AutoDownloadUpdatesCheckbox, CheckForUpdatesButton } from "../../update/UpdateControls";
import { SettingsButton, SettingsCard, SettingsRow, SettingsSection } from "../widgets";

// The documentation page is fixed when the frontend is built, like the cloud bases.
const DOCS_URL = typeof import.meta.env?.VITE_ZUVI_DOCS_URL === "string" ? import.meta.env.VITE_ZUVI_DOCS_URL.trim() : "";

export function AboutSection(): JSX.Element {
  const version = () => {
    const value = desktopRuntimeRecord()?.appVersion;
    return typeof value === "string" && value.trim() ? value.trim() : translate("settings.about.unknown");
  };
  return (
    <>
      <SettingsSection title={translate("settings.about.versionTitle")}>
        <SettingsCard>
          <SettingsRow label={translate("settings.about.version")} tip={translate("settings.about.versionTip")}>
            <span class="font-mono text-sm text-fg" data-app-version="">
              {version()}
            </span>
          </SettingsRow>
          <div class="flex flex-wrap items-center gap-4 px-4 py-3 empty:hidden">
            <CheckForUpdatesButton />
            <AutoDownloadUpdatesCheckbox />
          </div>
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={translate("settings.about.docsTitle")}>
        <SettingsButton disabled={!DOCS_URL} onClick={() => void openUrlWithFallback(DOCS_URL)}>
          {translate("settings.about.docsOpen")}
        </SettingsButton>
      </SettingsSection>
    </>
  );
}
