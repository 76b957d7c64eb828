// The skills section: the engine's skills with a switch each, and a reload that rescans them.
import { createSignal, For, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { createEngineList, createToggler, EngineListBody, errorText, FolderButton, noteRestart } from "../engineList";
import { Badge, SettingsButton, SettingsCard, SettingsRow, SettingsSection, Switch } from "../widgets";

export const SKILLS_FOLDER = "~/.tovu/zad-agent/skills";

interface Skill {
  name: string;
  source?: string;
  description?: string;
  enabled: boolean;
}

const SOURCE_KEYS: Record<string, string> = {
  project: "settings.skills.sourceProject",
  claude: "settings.skills.sourceClaude",
  agents: "settings.skills.sourceAgents",
};

export function SkillsSection(): JSX.Element {
  const list = createEngineList<Skill>(async () => ((await agentApi.listSkills!()) as { skills?: Skill[] }).skills ?? []);
  const toggler = createToggler(list, (name, enabled) => agentApi.setSkillEnabled!(name, enabled));
  const [reloading, setReloading] = createSignal(false);
  const reload = async () => {
    setReloading(true);
    try {
      noteRestart(await agentApi.reloadSkills!());
      showToast(translate("settings.skills.reloaded"), "success");
      await list.reload();
    } catch (failure) {
      showToast(errorText(failure), "error");
    } finally {
      setReloading(false);
    }
  };
  return (
    <SettingsSection
      title={translate("settings.nav.skills")}
      actions={
        <>
          <FolderButton path={SKILLS_FOLDER} />
          <SettingsButton busy={reloading()} data-skills-reload="" onClick={() => void reload()}>
            {translate("settings.skills.reload")}
          </SettingsButton>
        </>
      }
    >
      <SettingsCard>
        <EngineListBody list={list}>
          <Show when={list.items().length > 0} fallback={<div class="px-4 py-3 text-sm text-muted" data-settings-empty="">{translate("settings.skills.empty")}</div>}>
            <For each={list.items()}>
              {(skill) => (
                <SettingsRow
                  attrs={{ "data-skill": skill.name }}
                  label={
                    <span class="flex flex-wrap items-center gap-2">
                      <span class="font-medium">{skill.name}</span>
                      <Badge tone={skill.source && SOURCE_KEYS[skill.source] ? "accent" : "muted"}>{translate(SOURCE_KEYS[skill.source ?? ""] ?? "settings.extensions.sourceUser")}</Badge>
                    </span>
                  }
                  tip={
                    <Show when={skill.description}>
                      <span class="line-clamp-2">{skill.description}</span>
                    </Show>
                  }
                >
                  <Switch
                    checked={skill.enabled}
                    disabled={toggler.busy() === skill.name}
                    title={skill.name}
                    onChange={(next) => void toggler.toggle(skill.name, next)}
                    attrs={{ "data-skill-switch": skill.name }}
                  />
                </SettingsRow>
              )}
            </For>
          </Show>
        </EngineListBody>
      </SettingsCard>
    </SettingsSection>
  );
}
