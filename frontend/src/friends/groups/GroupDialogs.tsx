// The groups screen's dialogs: create or add (member checkboxes, and for a new group its name,
// workspace, model and reasoning level), the group settings (read-only for members) and a
// member's settings with its device's catalog.
import { createSignal, createUniqueId, For, Show } from "solid-js";
import { SeamView } from "../../foundation/seams";
import { ModalDialog } from "../../foundation/ui";
import { friendModelPickerSeam, type FriendLocalModels } from "../seams";
import type { FriendGroups } from "./friendGroups";
import { effectiveSettings } from "./groupDisplay";
import { GROUP_TEXT, REASONING_CHOICES } from "./groupTexts";
import { modelChoices, modelFieldText, modelOfField, workspaceChoices, type WorkspaceChoice } from "./settingsChoices";

const modelText = (provider: string, id: string) => (provider ? `${provider}/${id}` : id);

function ExecutionFields(props: {
  workspace: string; model: string; level: string; disabled?: boolean;
  workspaces: readonly WorkspaceChoice[];
  models: FriendLocalModels;
  onWorkspace: (v: string) => void; onModel: (v: string) => void; onLevel: (v: string) => void;
}) {
  const listId = createUniqueId();
  return (
    <>
      <label class="fc-group-field">工作区
        <input list={listId} value={props.workspace} disabled={props.disabled} onInput={(e) => props.onWorkspace(e.currentTarget.value)} />
        <datalist id={listId}>
          <For each={props.workspaces}>{(w) => <option value={w.value}>{w.description}</option>}</For>
        </datalist>
      </label>
      <label class="fc-group-field">模型
        <input value={props.model} placeholder="provider/model" disabled={props.disabled} onInput={(e) => props.onModel(e.currentTarget.value)} />
      </label>
      <Show when={!props.disabled && props.models.models.length > 0}>
        <div class="fc-group-model-picker">
          <SeamView
            seam={friendModelPickerSeam}
            props={{
              models: props.models.models,
              providers: props.models.providers,
              value: modelOfField(props.model, props.models),
              onChange: (choice) => props.onModel(modelFieldText(choice)),
              triggerVariant: "form",
              truncateTrigger: true,
              placeholder: "选择模型",
            }}
          />
        </div>
      </Show>
      <label class="fc-group-field">推理等级
        <select value={props.level} disabled={props.disabled} onChange={(e) => props.onLevel(e.currentTarget.value)}>
          <For each={REASONING_CHOICES}>{([value, label]) => <option value={value}>{label}</option>}</For>
        </select>
      </label>
    </>
  );
}

/** This machine's choices: its workspace recents and engine models. */
function localChoices(g: FriendGroups) {
  void g.loadLocalModels();
  return { workspaces: () => workspaceChoices(null, g.workspaceRecents(), true), models: g.localModels };
}

export function CreateOrAddDialog(props: { groups: FriendGroups }) {
  const g = props.groups;
  const [checked, setChecked] = createSignal<string[]>([]);
  const [name, setName] = createSignal<string | null>(null);
  const [workspace, setWorkspace] = createSignal("");
  const [model, setModel] = createSignal("");
  const [level, setLevel] = createSignal("");
  const chosen = () => g.candidates().filter((c) => checked().includes(c.key));
  // The default name follows the chosen members until the user types one.
  const shownName = () => name() ?? g.defaultName(chosen().map((c) => c.displayName));
  const create = () => g.modalMode() === "create";
  const local = localChoices(g);
  return (
    <ModalDialog label={create() ? "创建群聊" : "添加成员"} onClose={g.closeModal} widthClass="w-[420px]">
      <h2 class="text-sm font-medium">{create() ? "创建群聊" : "添加成员"}</h2>
      <Show when={create()}>
        <label class="fc-group-field">群名称
          <input value={shownName()} onInput={(e) => setName(e.currentTarget.value)} />
        </label>
        <ExecutionFields
          workspace={workspace()} model={model()} level={level()} workspaces={local.workspaces()} models={local.models()}
          onWorkspace={setWorkspace} onModel={setModel} onLevel={setLevel}
        />
      </Show>
      <ul class="fc-group-candidates">
        <For each={g.candidates()}>
          {(c) => (
            <li>
              <label class="flex items-center gap-2 text-xs">
                <input type="checkbox" checked={checked().includes(c.key)} onChange={(e) => setChecked((all) => (e.currentTarget.checked ? [...all, c.key] : all.filter((k) => k !== c.key)))} />
                <span class="truncate">{c.displayName}</span>
                <span class="text-muted">{c.tag ?? (c.memberType === "agent" ? "AI Agent" : "用户")}</span>
              </label>
            </li>
          )}
        </For>
      </ul>
      <Show when={g.error()}>{(text) => <p class="text-xs text-danger" role="alert">{text()}</p>}</Show>
      <div class="flex justify-end gap-2">
        <button type="button" class="rounded px-3 py-1 text-xs hover:bg-hover" onClick={g.closeModal}>取消</button>
        <button
          type="button"
          class="fc-send"
          disabled={g.busy()}
          onClick={() => void g.submitCreateOrAdd({ name: create() ? shownName() : "", workspace: workspace(), model: model(), thinkingLevel: level() }, chosen())}
        >
          确定
        </button>
      </div>
    </ModalDialog>
  );
}

export function GroupSettingsDialog(props: { groups: FriendGroups }) {
  const g = props.groups;
  const group = g.settingsTarget()!;
  const [name, setName] = createSignal(group.name);
  const [workspace, setWorkspace] = createSignal(group.workspace);
  const [model, setModel] = createSignal(modelText(group.modelProvider, group.modelId));
  const [level, setLevel] = createSignal(group.thinkingLevel);
  const readOnly = () => !g.isCreator();
  const local = localChoices(g);
  return (
    <ModalDialog label="群配置" onClose={g.closeSettings} widthClass="w-[420px]">
      <h2 class="text-sm font-medium">群配置</h2>
      <label class="fc-group-field">群名称
        <input value={name()} disabled={readOnly()} onInput={(e) => setName(e.currentTarget.value)} />
      </label>
      <ExecutionFields
        workspace={workspace()} model={model()} level={level()} disabled={readOnly()} workspaces={local.workspaces()} models={local.models()}
        onWorkspace={setWorkspace} onModel={setModel} onLevel={setLevel}
      />
      <Show when={g.error()}>{(text) => <p class="text-xs text-danger" role="alert">{text()}</p>}</Show>
      <div class="flex justify-end gap-2">
        <button type="button" class="rounded px-3 py-1 text-xs hover:bg-hover" onClick={g.closeSettings}>关闭</button>
        <Show when={!readOnly()}>
          <button type="button" class="fc-send" onClick={() => void g.submitSettings({ name: name(), workspace: workspace(), model: model(), thinkingLevel: level() })}>保存</button>
        </Show>
      </div>
    </ModalDialog>
  );
}

export function MemberSettingsDialog(props: { groups: FriendGroups }) {
  const g = props.groups;
  const member = g.memberSettingsTarget()!;
  const [workspace, setWorkspace] = createSignal(member.workspace);
  const [model, setModel] = createSignal(modelText(member.modelProvider, member.modelId));
  const [level, setLevel] = createSignal(member.thinkingLevel);
  const editable = () => g.canEditMember(member);
  void g.loadLocalModels();
  // This machine's recents only make sense for an agent that runs on this machine.
  const onThisDevice = member.accountId === g.account() && member.deviceId !== "" && member.deviceId === g.localDeviceId();
  const catalog = () => g.memberCatalog()?.catalog ?? null;
  const effective = () => {
    const group = g.detail()?.group;
    return group ? effectiveSettings(member, group) : null;
  };
  return (
    <ModalDialog label={member.displayName} onClose={g.closeMemberSettings} widthClass="w-[420px]">
      <h2 class="text-sm font-medium">{member.displayName}</h2>
      <Show when={!editable()}>
        <p class="text-xs text-muted">{GROUP_TEXT.memberReadOnly}</p>
      </Show>
      <Show when={g.memberCatalog()?.text}>{(text) => <p class="fc-group-catalog text-xs text-muted">{text()}</p>}</Show>
      <Show when={effective()}>
        {(found) => (
          <p class="text-xs text-muted">
            {found().workspace || "—"} · {found().model ? modelText(found().model!.provider, found().model!.id) : "—"} · {found().thinkingLevel || "—"}
          </p>
        )}
      </Show>
      <ExecutionFields
        workspace={workspace()} model={model()} level={level()} disabled={!editable()}
        workspaces={workspaceChoices(catalog(), g.workspaceRecents(), onThisDevice)}
        models={modelChoices(catalog(), g.localModels())}
        onWorkspace={setWorkspace} onModel={setModel} onLevel={setLevel}
      />
      <Show when={g.error()}>{(text) => <p class="text-xs text-danger" role="alert">{text()}</p>}</Show>
      <div class="flex justify-end gap-2">
        <button type="button" class="rounded px-3 py-1 text-xs hover:bg-hover" onClick={g.closeMemberSettings}>关闭</button>
        <Show when={editable()}>
          <button type="button" class="fc-send" onClick={() => void g.submitMemberSettings({ workspace: workspace(), model: model(), thinkingLevel: level() })}>保存</button>
        </Show>
      </div>
    </ModalDialog>
  );
}
