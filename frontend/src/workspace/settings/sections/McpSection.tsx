// The MCP section: the engine's MCP servers. Every change writes the whole list back, one save at
// a time; a refused save keeps the list the engine last had.
import Trash from "lucide-solid/icons/trash";
import { createSignal, For, Show, type JSX } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { ModalDialog, showToast } from "../../../foundation/ui";
import { createEngineList, EngineListBody, errorText, FolderButton, noteRestart } from "../engineList";
import { serverFromDraft, serverSummary, type McpDraft, type McpServer } from "../mcpModel";
import { openFolder } from "../openFolder";
import { Badge, SegmentedControl, SettingsButton, SettingsCard, SettingsRow, SettingsSection, StatusDot, Switch, TextInput } from "../widgets";

export const AGENT_HOME_FOLDER = "~/.tovu/zad-agent";
const USER_MCP_FILE = `${AGENT_HOME_FOLDER}/mcp.json`;

const EMPTY_DRAFT: McpDraft = { name: "", transport: "stdio", command: "", args: "", url: "", envText: "" };

function AddServerDialog(props: { existing: McpServer[]; onClose: () => void; onAdd: (server: McpServer) => Promise<boolean> }): JSX.Element {
  const [draft, setDraft] = createSignal<McpDraft>({ ...EMPTY_DRAFT });
  const [error, setError] = createSignal("");
  const edit = (change: Partial<McpDraft>) => (setDraft({ ...draft(), ...change }), setError(""));
  const submit = async () => {
    const check = serverFromDraft(draft(), props.existing);
    if (!check.ok) return setError(translate(check.reason === "duplicate" ? "settings.mcp.duplicate" : "settings.mcp.invalid"));
    if (await props.onAdd(check.server)) setDraft({ ...EMPTY_DRAFT });
  };
  const field = (label: string, control: JSX.Element) => (
    <label class="flex flex-col gap-1 text-xs text-muted">
      {label}
      {control}
    </label>
  );
  return (
    <ModalDialog label={translate("settings.mcp.addTitle")} onClose={props.onClose} widthClass="w-[460px]">
      <form
        class="flex flex-col gap-3 p-5"
        data-mcp-dialog=""
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <h2 class="text-sm font-semibold text-fg">{translate("settings.mcp.addTitle")}</h2>
        {field(translate("settings.mcp.name"), <TextInput value={draft().name} label={translate("settings.mcp.name")} onInput={(name) => edit({ name })} />)}
        <SegmentedControl<"stdio" | "http">
          label={translate("settings.mcp.transport")}
          value={draft().transport}
          options={[{ value: "stdio", label: "stdio" }, { value: "http", label: "http" }]}
          onChange={(transport) => edit({ transport })}
        />
        <Show
          when={draft().transport === "stdio"}
          fallback={field(translate("settings.mcp.url"), <TextInput value={draft().url} monospace label={translate("settings.mcp.url")} placeholder="https://" onInput={(url) => edit({ url })} />)}
        >
          {field(translate("settings.mcp.command"), <TextInput value={draft().command} monospace label={translate("settings.mcp.command")} onInput={(command) => edit({ command })} />)}
          {field(translate("settings.mcp.args"), <TextInput value={draft().args} monospace label={translate("settings.mcp.args")} onInput={(args) => edit({ args })} />)}
        </Show>
        {field(
          translate("settings.mcp.env"),
          <textarea
            class="h-20 rounded-md border border-panel-3 bg-panel-2 px-2.5 py-1.5 font-mono text-sm text-fg outline-none focus:border-accent"
            aria-label={translate("settings.mcp.env")}
            placeholder="KEY=VALUE"
            value={draft().envText}
            onInput={(event) => edit({ envText: event.currentTarget.value })}
          />,
        )}
        <Show when={error()}>
          <p class="text-xs text-danger" role="alert" data-mcp-error="">
            {error()}
          </p>
        </Show>
        <div class="flex justify-end gap-2">
          <SettingsButton type="button" onClick={() => props.onClose()}>
            {translate("common.cancel")}
          </SettingsButton>
          <SettingsButton type="submit" primary data-mcp-submit="">
            {translate("settings.mcp.add")}
          </SettingsButton>
        </div>
      </form>
    </ModalDialog>
  );
}

export function McpSection(): JSX.Element {
  const list = createEngineList<McpServer>(async () => ((await agentApi.getMcp!()) as { servers?: McpServer[] }).servers ?? []);
  const [saving, setSaving] = createSignal(false);
  const [adding, setAdding] = createSignal(false);

  /** Writes the whole list; `added` names a server whose status only the engine may confirm. */
  const save = async (servers: McpServer[], added?: string): Promise<boolean> => {
    if (saving()) return false;
    setSaving(true);
    try {
      const answer = (await agentApi.putMcp!(servers)) as { servers?: McpServer[] } | null;
      noteRestart(answer);
      // Without the engine's own list, a new server's status is only what we asked for: no dot.
      const shown = Array.isArray(answer?.servers) ? answer.servers : servers.map((server) => (server.name === added ? { ...server, status: undefined } : server));
      list.setItems(shown);
      return true;
    } catch (failure) {
      showToast(translate("settings.saveFailed", { error: errorText(failure) }), "error");
      return false;
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsSection
      title={translate("settings.nav.mcp")}
      actions={
        <>
          <FolderButton path={AGENT_HOME_FOLDER} />
          <SettingsButton data-mcp-add="" onClick={() => setAdding(true)}>
            {translate("settings.mcp.add")}
          </SettingsButton>
        </>
      }
    >
      <SettingsCard>
        <EngineListBody list={list}>
          <Show when={list.items().length > 0} fallback={<div class="px-4 py-3 text-sm text-muted" data-settings-empty="">{translate("settings.mcp.empty")}</div>}>
            <For each={list.items()}>
              {(server) => (
                <SettingsRow
                  attrs={{ "data-mcp-server": server.name }}
                  label={
                    <span class="flex flex-wrap items-center gap-2">
                      <StatusDot on={server.status === "connected"} />
                      <span class="font-medium">{server.name}</span>
                      <Badge>{server.transport}</Badge>
                      <Badge tone={server.level === "project" ? "accent" : "muted"}>
                        {translate(server.level === "project" ? "settings.mcp.levelProject" : "settings.mcp.levelUser")}
                      </Badge>
                    </span>
                  }
                  tip={
                    <>
                      <div class="truncate font-mono text-[11px]">{serverSummary(server)}</div>
                      <Show when={Object.keys(server.env ?? {}).length > 0}>
                        <div>{translate("settings.mcp.envCount", { count: Object.keys(server.env ?? {}).length })}</div>
                      </Show>
                    </>
                  }
                >
                  <Switch
                    checked={server.enabled}
                    disabled={saving()}
                    title={server.name}
                    onChange={(enabled) => void save(list.items().map((each) => (each.name === server.name ? { ...each, enabled } : each)))}
                    attrs={{ "data-mcp-switch": server.name }}
                  />
                  <SettingsButton
                    danger
                    disabled={saving()}
                    title={translate("common.delete")}
                    aria-label={translate("common.delete")}
                    data-mcp-delete={server.name}
                    onClick={() => void save(list.items().filter((each) => each.name !== server.name))}
                  >
                    <Trash size={14} aria-hidden="true" />
                  </SettingsButton>
                </SettingsRow>
              )}
            </For>
          </Show>
        </EngineListBody>
      </SettingsCard>
      <p class="mt-2 flex flex-wrap items-center gap-1 text-xs text-muted" title={translate("settings.mcp.configPathTip")}>
        {translate("settings.mcp.configPath")}
        <button type="button" class="font-mono hover:text-fg hover:underline" onClick={() => void openFolder(AGENT_HOME_FOLDER)}>
          {USER_MCP_FILE}
        </button>
      </p>
      <Show when={adding()}>
        <AddServerDialog
          existing={list.items()}
          onClose={() => setAdding(false)}
          onAdd={async (server) => {
            const saved = await save([...list.items(), server], server.name);
            if (saved) setAdding(false);
            return saved;
          }}
        />
      </Show>
    </SettingsSection>
  );
}
