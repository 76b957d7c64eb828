// The tools section: one switch (or an auto / on / off choice) per agent tool.
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n/translate";
import { getSetting } from "../../../foundation/settings/store";
import { saveSetting } from "../saveSetting";
import { effectiveToolValue, TOOL_TABLE, writeToolValue, type ToolSpec, type ToolValue } from "../toolsModel";
import { useSettingsLoaded } from "../useSettingsLoaded";
import { LoadingRow, SegmentedControl, SettingsCard, SettingsRow, SettingsSection, Switch } from "../widgets";

const TOOLS_KEY = "agent.tools";

// Dictionary keys are camelCase: "ast_grep" is "astGrep" there.
const keyOf = (id: string) => id.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase());

const choiceWord = (value: ToolValue) => translate(`settings.tools.choice.${value === "auto" ? "auto" : value ? "on" : "off"}`);

/** The default text of a tool's tip: the official default, or ours beside it when they differ. */
export function toolDefaultText(tool: ToolSpec): string {
  if (tool.system === undefined) return translate(`settings.tools.default.${String(tool.official)}`);
  return translate("settings.tools.default.zuvi", { zuvi: choiceWord(tool.system), official: choiceWord(tool.official) });
}

function ToolRow(props: { tool: ToolSpec }): JSX.Element {
  const value = () => effectiveToolValue(getSetting(TOOLS_KEY), props.tool);
  const choose = (next: ToolValue) => void saveSetting(TOOLS_KEY, writeToolValue(getSetting(TOOLS_KEY), props.tool, next));
  const label = () => translate(`settings.tools.label.${keyOf(props.tool.id)}`);
  return (
    <SettingsRow label={label()} tip={`${translate(`settings.tools.tip.${keyOf(props.tool.id)}`)} · ${toolDefaultText(props.tool)}`}>
      <Show
        when={props.tool.official === "auto"}
        fallback={<Switch checked={value() === true} title={label()} onChange={choose} attrs={{ "data-tool-switch": props.tool.id }} />}
      >
        <SegmentedControl<"auto" | "on" | "off">
          label={label()}
          value={value() === "auto" ? "auto" : value() ? "on" : "off"}
          options={(["auto", "on", "off"] as const).map((choice) => ({ value: choice, label: translate(`settings.tools.choice.${choice}`) }))}
          onChange={(choice) => choose(choice === "auto" ? "auto" : choice === "on")}
          attrs={{ "data-tool-switch": props.tool.id }}
        />
      </Show>
    </SettingsRow>
  );
}

export function ToolsSection(): JSX.Element {
  const ready = useSettingsLoaded();
  return (
    <SettingsSection title={translate("settings.nav.tools")}>
      <p class="mb-3 text-xs text-muted">{translate("settings.tools.desc")}</p>
      <SettingsCard>
        <Show when={ready()} fallback={<LoadingRow />}>
          <For each={TOOL_TABLE}>{(tool) => <ToolRow tool={tool} />}</For>
        </Show>
      </SettingsCard>
    </SettingsSection>
  );
}
