// The permissions section: the mode, the per-tool rules, the unattended policy and the agent's
// own behaviour switches.
import Check from "lucide-solid/icons/check";
import Trash2 from "lucide-solid/icons/trash";
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n/translate";
import { getSetting } from "../../../foundation/settings/store";
import {
  PERMISSION_MODES,
  readHeadlessPolicy,
  readOnByDefault,
  readPermissionMode,
  readRules,
  ruleMatchText,
  type PermissionMode,
  type PermissionRule,
} from "../permissionsModel";
import { saveSetting } from "../saveSetting";
import { useSettingsLoaded } from "../useSettingsLoaded";
import { LoadingRow, SegmentedControl, SettingsCard, SettingsRow, SettingsSection, Switch } from "../widgets";

const MODE_KEYS: Record<PermissionMode, string> = { "always-ask": "alwaysAsk", write: "write", yolo: "yolo" };
const DECISION_COLOURS: Record<string, string> = { allow: "text-success", ask: "text-warning", deny: "text-danger" };

function ModeCards(): JSX.Element {
  const mode = () => readPermissionMode(getSetting("permissions.mode"));
  return (
    <div class="grid gap-2 sm:grid-cols-3" role="group" aria-label={translate("settings.permissions.modeTitle")}>
      <For each={PERMISSION_MODES}>
        {(id) => (
          <button
            type="button"
            aria-pressed={mode() === id}
            data-permission-mode={id}
            class={`relative rounded-[var(--ma-radius)] border p-3 text-left transition-colors ${mode() === id ? "border-accent bg-accent-dim" : "border-panel-3 bg-panel hover:bg-panel-2"}`}
            onClick={() => void saveSetting("permissions.mode", id)}
          >
            <div class="pr-5 text-sm font-medium text-fg">{translate(`permissions.mode.${MODE_KEYS[id]}`)}</div>
            <div class="mt-1 text-xs text-muted">{translate(`permissions.mode.${MODE_KEYS[id]}Description`)}</div>
            <Show when={mode() === id}>
              <Check size={14} class="absolute right-2 top-2 text-accent" aria-hidden="true" />
            </Show>
          </button>
        )}
      </For>
    </div>
  );
}

function RulesTable(): JSX.Element {
  const rules = () => readRules(getSetting("permissions.rules"));
  const remove = (index: number) => void saveSetting("permissions.rules", rules().filter((_, at) => at !== index));
  return (
    <SettingsCard>
      <Show when={rules().length > 0} fallback={<div class="px-4 py-3 text-sm text-muted">{translate("settings.permissions.rulesEmpty")}</div>}>
        <table class="w-full table-fixed text-sm" data-permission-rules="">
          <thead>
            <tr class="border-b border-panel-3 text-left text-xs text-muted">
              <th class="px-4 py-2 font-normal">{translate("settings.permissions.column.tool")}</th>
              <th class="px-2 py-2 font-normal">{translate("settings.permissions.column.match")}</th>
              <th class="w-20 px-2 py-2 font-normal">{translate("settings.permissions.column.decision")}</th>
              <th class="w-24 px-2 py-2 font-normal">{translate("settings.permissions.column.source")}</th>
              <th class="w-10 px-2 py-2" />
            </tr>
          </thead>
          <tbody>
            <For each={rules()}>
              {(raw, index) => {
                const rule = (typeof raw === "object" && raw !== null ? raw : {}) as Partial<PermissionRule>;
                return (
                  <tr class="border-b border-panel-3 last:border-b-0" data-permission-rule={index()}>
                    <td class="truncate px-4 py-2 font-mono text-xs text-fg">{String(rule.tool ?? "")}</td>
                    <td class="truncate px-2 py-2 font-mono text-xs text-muted" title={ruleMatchText(rule)}>
                      {ruleMatchText(rule)}
                    </td>
                    <td class={`px-2 py-2 text-xs ${DECISION_COLOURS[String(rule.decision)] ?? "text-muted"}`}>
                      {translate(`settings.permissions.decision.${String(rule.decision)}`)}
                    </td>
                    <td class="px-2 py-2 text-xs text-muted">
                      {translate(rule.source === "always" ? "settings.permissions.sourceAlways" : "settings.permissions.sourceManual")}
                    </td>
                    <td class="px-2 py-2 text-right">
                      <button
                        type="button"
                        class="rounded p-1 text-muted hover:bg-panel-2 hover:text-danger"
                        aria-label={translate("settings.permissions.deleteRule")}
                        title={translate("settings.permissions.deleteRule")}
                        onClick={() => remove(index())}
                      >
                        <Trash2 size={14} aria-hidden="true" />
                      </button>
                    </td>
                  </tr>
                );
              }}
            </For>
          </tbody>
        </table>
      </Show>
    </SettingsCard>
  );
}

function BooleanRow(props: { path: string; label: string; tip: string }): JSX.Element {
  const checked = () => readOnByDefault(getSetting(props.path));
  return (
    <SettingsRow label={props.label} tip={props.tip}>
      <Switch checked={checked()} title={props.label} onChange={(next) => void saveSetting(props.path, next)} attrs={{ "data-setting": props.path }} />
    </SettingsRow>
  );
}

export function PermissionsSection(): JSX.Element {
  const ready = useSettingsLoaded();
  return (
    <Show when={ready()} fallback={<LoadingRow />}>
      <SettingsSection title={translate("settings.permissions.modeTitle")}>
        <ModeCards />
      </SettingsSection>
      <SettingsSection title={translate("settings.permissions.rulesTitle")}>
        <RulesTable />
      </SettingsSection>
      <SettingsSection title={translate("settings.permissions.advancedTitle")}>
        <SettingsCard>
          <SettingsRow label={translate("settings.permissions.headless")} tip={translate("settings.permissions.headlessTip")}>
            <SegmentedControl
              label={translate("settings.permissions.headless")}
              value={readHeadlessPolicy(getSetting("permissions.headless"))}
              options={[
                { value: "deny", label: translate("settings.permissions.headless.deny") },
                { value: "allow-read", label: translate("settings.permissions.headless.allowRead") },
              ]}
              onChange={(value) => void saveSetting("permissions.headless", value)}
              attrs={{ "data-setting": "permissions.headless" }}
            />
          </SettingsRow>
          <BooleanRow path="permissions.dangerConfirm" label={translate("settings.permissions.dangerConfirm")} tip={translate("settings.permissions.dangerTip")} />
        </SettingsCard>
      </SettingsSection>
      <SettingsSection title={translate("settings.agent.behaviorTitle")}>
        <SettingsCard>
          <BooleanRow path="agent.autoCompaction" label={translate("settings.agent.autoCompaction")} tip={translate("settings.agent.autoCompactionTip")} />
          <BooleanRow path="agent.autoRetry" label={translate("settings.agent.autoRetry")} tip={translate("settings.agent.autoRetryTip")} />
        </SettingsCard>
      </SettingsSection>
    </Show>
  );
}
