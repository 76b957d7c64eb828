// The settings page: a navigation column (a dropdown in narrow windows) and the active section.
// The address names the section; choosing one replaces the address, so Back leaves the page.
import { useNavigate } from "@solidjs/router";
import { createEffect, For, Match, Switch as Choose, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { translate } from "../../foundation/i18n/translate";
import { isLaterSection, laterSectionSeams } from "./sectionSeams";
import { AboutSection } from "./sections/AboutSection";
import { DependenciesSection } from "./sections/DependenciesSection";
import { ExtensionsSection } from "./sections/ExtensionsSection";
import { McpSection } from "./sections/McpSection";
import { MemorySection } from "./sections/MemorySection";
import { MobileSection } from "./sections/MobileSection";
import { PermissionsSection } from "./sections/PermissionsSection";
import { PricingSection } from "./sections/PricingSection";
import { PrivacySection } from "./sections/PrivacySection";
import { SkillsSection } from "./sections/SkillsSection";
import { ToolsSection } from "./sections/ToolsSection";
import { UsageSection } from "./sections/UsageSection";
import { DisplaySection } from "./display";
import { PersonalizationSection } from "./personalization/PersonalizationSection";
import { StorageSection } from "./storage/StorageSection";
import {
  activeSettingsSection,
  resolveSettingsSection,
  setActiveSettingsSection,
  SETTINGS_SECTION_IDS,
  settingsParameterOfPath,
  settingsSectionPath,
  type SettingsSectionId,
} from "./sectionTable";
import { Dropdown } from "./widgets";

const OWN_SECTIONS: Partial<Record<SettingsSectionId, () => JSX.Element>> = {
  deps: DependenciesSection,
  permissions: PermissionsSection,
  tools: ToolsSection,
  extensions: ExtensionsSection,
  mcp: McpSection,
  skills: SkillsSection,
  memory: MemorySection,
  usage: UsageSection,
  pricing: PricingSection,
  mobile: MobileSection,
  display: DisplaySection,
  storage: StorageSection,
  personalization: PersonalizationSection,
  privacy: PrivacySection,
  about: AboutSection,
};

function ActiveSection(): JSX.Element {
  const id = activeSettingsSection;
  return (
    <Choose>
      <Match when={OWN_SECTIONS[id()]}>{(view) => <Dynamic component={view()} />}</Match>
      <Match when={isLaterSection(id()) && id()}>{(later) => <Dynamic component={laterSectionSeams[later() as keyof typeof laterSectionSeams].get()} />}</Match>
    </Choose>
  );
}

export function SettingsPage(props: { path: string }): JSX.Element {
  const navigate = useNavigate();
  createEffect(() => setActiveSettingsSection(resolveSettingsSection(settingsParameterOfPath(props.path))));

  const choose = (id: SettingsSectionId) => {
    setActiveSettingsSection(id);
    navigate(settingsSectionPath(id), { replace: true });
  };
  const name = (id: SettingsSectionId) => translate(`settings.nav.${id}`);

  return (
    <div
      class="tovu-settings-frame flex h-full min-h-0 w-full flex-1 flex-col bg-canvas text-fg md:flex-row"
      data-width="panel"
      role="region"
      aria-label={translate("settings.title")}
      data-settings-section={activeSettingsSection()}
    >
      <nav class="hidden w-52 shrink-0 flex-col gap-0.5 overflow-y-auto border-r border-panel-3 p-3 md:flex" aria-label={translate("settings.navLabel")}>
        <For each={SETTINGS_SECTION_IDS}>
          {(id) => (
            <button
              type="button"
              data-settings-nav={id}
              aria-current={activeSettingsSection() === id ? "page" : undefined}
              class={`truncate rounded-md px-3 py-1.5 text-left text-sm transition-colors ${activeSettingsSection() === id ? "bg-accent-dim font-medium text-fg" : "text-muted hover:bg-panel-2 hover:text-fg"}`}
              onClick={() => choose(id)}
            >
              {name(id)}
            </button>
          )}
        </For>
      </nav>
      <div class="shrink-0 border-b border-panel-3 p-3 md:hidden" data-settings-nav-dropdown="">
        <Dropdown
          label={translate("settings.navLabel")}
          value={activeSettingsSection()}
          options={SETTINGS_SECTION_IDS.map((id) => ({ value: id, label: name(id) }))}
          onChange={choose}
          class="w-full"
        />
      </div>
      <main class="min-h-0 min-w-0 flex-1 overflow-y-auto px-6 py-5" data-settings-content="">
        <div class="mx-auto max-w-3xl">
          <ActiveSection />
        </div>
      </main>
    </div>
  );
}
