// The memory section: the engine's memory back end and its settings. Every change is one patch
// through `putMemory`, one at a time; the answer replaces what is shown. API keys and tokens are
// write-only here: the page shows whether one is set, never the key itself.
import { createSignal, For, Match, Show, Switch as Choose, type JSX } from "solid-js";
import { copyText } from "../../../foundation/bridge";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { errorText, noteRestart, RefreshButton } from "../engineList";
import { createTwoClick, currentBankName, KNOB_PLACEHOLDERS, knobOnBlur, MEMORY_KNOBS, textOnBlur, type MemoryKnob } from "../memoryModel";
import { MemoryBanks } from "./MemoryBanks";
import { Dropdown, ErrorRow, LoadingRow, SegmentedControl, SettingsButton, SettingsCard, SettingsRow, SettingsSection, StatusDot, Switch, TextInput } from "../widgets";

type Patch = Record<string, unknown>;
type Record_ = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

// Dictionary keys are camelCase: the value "per-project" is "perProject" there.
const camelKey = (value: string) => value.replace(/-([a-z])/g, (_, letter: string) => letter.toUpperCase());

const BACKENDS = ["off", "local", "quorvel", "hindsight"] as const;
const CONFIRM_MS = 3000;

/** A field saved on blur when its trimmed text changed; refilled from every answer. */
function BlurTextRow(props: { label: string; tip?: string; value: string | null | undefined; onSave: (value: string | null) => void; attrs?: Record<string, string> }): JSX.Element {
  return (
    <SettingsRow label={props.label} tip={props.tip} attrs={props.attrs}>
      <TextInput
        value={props.value ?? ""}
        label={props.label}
        class="w-56"
        onBlur={(text) => {
          const outcome = textOnBlur(text, props.value);
          if (outcome.kind === "save") props.onSave(outcome.value);
        }}
      />
    </SettingsRow>
  );
}

/** A write-only secret: never rendered; a non-empty value is saved on blur, clearing takes two clicks. */
export function SecretRow(props: { label: string; isSet: boolean; onSave: (value: string | null) => void; attrs?: Record<string, string> }): JSX.Element {
  const confirm = createTwoClick(CONFIRM_MS);
  const [armed, setArmed] = createSignal(false);
  return (
    <SettingsRow label={props.label} attrs={props.attrs}>
      <input
        type="password"
        value=""
        aria-label={props.label}
        autocomplete="new-password"
        placeholder={translate(props.isSet ? "settings.memory.secretSet" : "settings.memory.secretUnset")}
        class="h-8 w-56 rounded-md border border-panel-3 bg-panel-2 px-2.5 text-sm text-fg outline-none focus:border-accent"
        onBlur={(event) => {
          const value = event.currentTarget.value.trim();
          event.currentTarget.value = "";
          if (value) props.onSave(value);
        }}
      />
      <Show when={props.isSet}>
        <SettingsButton
          danger={armed()}
          data-secret-clear=""
          onClick={() => {
            if (confirm.press()) {
              setArmed(false);
              props.onSave(null);
              return;
            }
            setArmed(true);
            setTimeout(() => setArmed(confirm.armed()), CONFIRM_MS + 50);
          }}
        >
          {translate(armed() ? "settings.memory.clearConfirmShort" : "settings.memory.secretClear")}
        </SettingsButton>
      </Show>
    </SettingsRow>
  );
}

function KnobRow(props: { knob: MemoryKnob; value: number | null | undefined; onSave: (value: number | null) => void }): JSX.Element {
  const label = () => translate(`settings.memory.${props.knob}`);
  return (
    <SettingsRow label={label()} attrs={{ "data-memory-knob": props.knob }}>
      <TextInput
        value={props.value == null ? "" : String(props.value)}
        label={label()}
        placeholder={String(KNOB_PLACEHOLDERS[props.knob])}
        class="w-28"
        onBlur={(text) => {
          const outcome = knobOnBlur(text, props.value);
          if (outcome.kind === "save") return props.onSave(outcome.value);
          if (outcome.kind === "invalid") showToast(translate("settings.memory.knobsTip"), "warning");
          // Put the stored value back in the field.
          const input = document.querySelector<HTMLInputElement>(`[data-memory-knob="${props.knob}"] input`);
          if (input) input.value = props.value == null ? "" : String(props.value);
        }}
      />
    </SettingsRow>
  );
}

export function MemorySection(): JSX.Element {
  const [config, setConfig] = createSignal<Record_ | null>(null);
  const [loadError, setLoadError] = createSignal("");
  const [saving, setSaving] = createSignal(false);
  const [advanced, setAdvanced] = createSignal(false);

  const load = async () => {
    setLoadError("");
    try {
      setConfig((await agentApi.memory!()) as Record_);
    } catch (failure) {
      setLoadError(errorText(failure));
    }
  };
  void load();

  const save = async (patch: Patch) => {
    if (saving()) return;
    setSaving(true);
    try {
      const answer = (await agentApi.putMemory!(patch)) as Record_;
      setConfig(answer);
      noteRestart(answer);
    } catch (failure) {
      showToast(translate("settings.saveFailed", { error: errorText(failure) }), "error");
    } finally {
      setSaving(false);
    }
  };

  const clear = createTwoClick(CONFIRM_MS);
  const [clearArmed, setClearArmed] = createSignal(false);
  const pressClear = async () => {
    if (!clear.press()) {
      setClearArmed(true);
      setTimeout(() => setClearArmed(clear.armed()), CONFIRM_MS + 50);
      return;
    }
    setClearArmed(false);
    try {
      setConfig((await agentApi.clearMemory!()) as Record_);
      showToast(translate("settings.memory.clearDone"), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    }
  };

  const c = () => config()!;
  const qv = (field: string) => c().quorvel?.[field];
  const saveQv = (field: string, value: unknown) => void save({ quorvel: { [field]: value } });
  const qvSwitch = (field: string, fallback: boolean) => (
    <SettingsRow label={translate(`settings.memory.qv.${field}`)} attrs={{ "data-memory-qv": field }}>
      <Switch checked={qv(field) ?? fallback} disabled={saving()} title={translate(`settings.memory.qv.${field}`)} onChange={(next) => saveQv(field, next)} />
    </SettingsRow>
  );
  const qvText = (field: string) => (
    <BlurTextRow label={translate(`settings.memory.qv.${field}`)} value={qv(field)} onSave={(value) => saveQv(field, value)} attrs={{ "data-memory-qv": field }} />
  );
  const qvSecret = (field: string) => (
    <SecretRow label={translate(`settings.memory.qv.${field}`)} isSet={typeof qv(field) === "string" && qv(field) !== ""} onSave={(value) => saveQv(field, value)} attrs={{ "data-memory-qv": field }} />
  );

  const hs = (field: string) => c().hindsight?.[field];
  const hsSwitch = (field: string, fallback: boolean) => (
    <SettingsRow label={translate(`settings.memory.hs.${field}`)}>
      <Switch checked={hs(field) ?? fallback} disabled={saving()} title={translate(`settings.memory.hs.${field}`)} onChange={(next) => void save({ hindsight: { [field]: next } })} />
    </SettingsRow>
  );
  const [migrating, setMigrating] = createSignal(false);
  const migrate = async () => {
    setMigrating(true);
    try {
      const answer = (await agentApi.migrateMemory!()) as { migrated?: number; skipped?: number; failed?: number };
      showToast(translate("settings.memory.hs.migrateDone", { count: answer?.migrated ?? 0, skipped: answer?.skipped ?? 0, failed: answer?.failed ?? 0 }), "success");
    } catch (failure) {
      showToast(errorText(failure), "error");
    } finally {
      setMigrating(false);
    }
  };

  return (
    <SettingsSection title={translate("settings.nav.memory")}>
      <Choose>
        <Match when={loadError()}>
          <SettingsCard>
            <ErrorRow message={`${translate("settings.loadFailed")}：${loadError()}`} onRetry={() => void load()} />
          </SettingsCard>
        </Match>
        <Match when={!config()}>
          <SettingsCard>
            <LoadingRow />
          </SettingsCard>
        </Match>
        <Match when={config()}>
          <Show when={c().cloud?.reachable && !c().cloud?.managed && c().backend !== "hindsight"}>
            <SettingsCard class="mb-4">
              <SettingsRow label={translate("settings.memory.hs.cloudBannerTitle")} attrs={{ "data-memory-cloud-banner": "" }}>
                <SettingsButton primary disabled={saving()} onClick={() => void save({ cloud: true })}>
                  {translate("settings.memory.hs.cloudConnect")}
                </SettingsButton>
              </SettingsRow>
            </SettingsCard>
          </Show>
          <SettingsSection title={translate("settings.memory.generalTitle")}>
            <SettingsCard>
              <SettingsRow label={translate("settings.memory.backendTitle")}>
                <SegmentedControl
                  label={translate("settings.memory.backendTitle")}
                  value={c().backend ?? "off"}
                  disabled={saving()}
                  options={BACKENDS.map((id) => ({ value: id, label: translate(`settings.memory.backend.${id}`) }))}
                  onChange={(backend) => void save({ backend })}
                  attrs={{ "data-memory-backend": "" }}
                />
              </SettingsRow>
              <SettingsRow label={translate("settings.memory.modelTitle")}>
                <Dropdown
                  label={translate("settings.memory.modelTitle")}
                  value={c().memoryLlm?.model ?? "deepseek-v4-pro"}
                  options={((c().memoryLlm?.available ?? []) as { id: string; label: string }[]).map((model) => ({ value: model.id, label: model.label }))}
                  onChange={(memoryLlmModel) => void save({ memoryLlmModel })}
                />
              </SettingsRow>
              <SettingsRow label={translate("settings.memory.autolearnTitle")}>
                <Switch checked={c().autolearn?.enabled ?? false} disabled={saving()} title={translate("settings.memory.autolearnTitle")} onChange={(enabled) => void save({ autolearn: { enabled } })} />
              </SettingsRow>
              <Show when={c().autolearn?.enabled}>
                <SettingsRow label={translate("settings.memory.autolearnAuto")}>
                  <Switch checked={c().autolearn?.autoContinue ?? false} disabled={saving()} title={translate("settings.memory.autolearnAuto")} onChange={(autoContinue) => void save({ autolearn: { autoContinue } })} />
                </SettingsRow>
              </Show>
            </SettingsCard>
          </SettingsSection>

          <Show when={c().backend === "local"}>
            <SettingsSection title={translate("settings.memory.knobsTitle")}>
              <p class="mb-2 text-xs text-muted">{translate("settings.memory.knobsTip")}</p>
              <SettingsCard>
                <For each={MEMORY_KNOBS}>{(knob) => <KnobRow knob={knob} value={c().knobs?.[knob]} onSave={(value) => void save({ knobs: { [knob]: value } })} />}</For>
              </SettingsCard>
            </SettingsSection>
            <SettingsSection title={translate("settings.memory.statusTitle")} actions={<RefreshButton onClick={() => void load()} />}>
              <SettingsCard>
                <SettingsRow
                  label={
                    <span class="flex items-center gap-2">
                      <StatusDot on={c().status?.built === true} />
                      {translate(c().status?.built ? "settings.memory.statusBuilt" : "settings.memory.statusEmpty")}
                    </span>
                  }
                  tip={
                    <Show when={c().status?.built}>
                      {translate("settings.memory.lastBuildAt", { time: c().status?.lastBuildAt ? new Date(c().status.lastBuildAt).toLocaleString() : "—" })}
                      {" · "}
                      {translate("settings.memory.summaryChars", { count: c().status?.summaryChars ?? 0 })}
                    </Show>
                  }
                >
                  <Show when={c().status?.built}>
                    <SettingsButton danger={clearArmed()} data-memory-clear="" onClick={() => void pressClear()}>
                      {translate(clearArmed() ? "settings.memory.clearConfirm" : "settings.memory.clear")}
                    </SettingsButton>
                  </Show>
                </SettingsRow>
              </SettingsCard>
            </SettingsSection>
          </Show>

          <Show when={c().backend === "quorvel"}>
            <SettingsSection title={translate("settings.memory.qv.sectionTitle")}>
              <SettingsCard>
                <SettingsRow label={translate("settings.memory.qv.scoping")}>
                  <Dropdown
                    label={translate("settings.memory.qv.scoping")}
                    value={qv("scoping") ?? "per-project"}
                    options={["global", "per-project", "per-project-tagged"].map((value) => ({ value, label: translate(`settings.memory.scoping.${camelKey(value)}`) }))}
                    onChange={(value) => saveQv("scoping", value)}
                  />
                </SettingsRow>
                <SettingsRow label={translate("settings.memory.qv.embeddingVariant")}>
                  <SegmentedControl
                    label={translate("settings.memory.qv.embeddingVariant")}
                    value={qv("embeddingVariant") ?? "en"}
                    disabled={saving()}
                    options={["en", "multilingual"].map((value) => ({ value, label: translate(`settings.memory.qv.variant.${value}`) }))}
                    onChange={(value) => saveQv("embeddingVariant", value)}
                  />
                </SettingsRow>
                {qvSwitch("autoRecall", true)}
                {qvSwitch("autoRetain", true)}
                <SettingsRow label={translate("settings.memory.qv.llmMode")}>
                  <SegmentedControl
                    label={translate("settings.memory.qv.llmMode")}
                    value={qv("llmMode") ?? "smol"}
                    disabled={saving()}
                    options={["none", "smol", "remote"].map((value) => ({ value, label: translate(`settings.memory.qv.llm.${value}`) }))}
                    onChange={(value) => saveQv("llmMode", value)}
                  />
                </SettingsRow>
                <div class="px-4 py-2">
                  <button type="button" class="text-xs text-accent hover:underline" data-memory-advanced="" onClick={() => setAdvanced(!advanced())}>
                    {translate(advanced() ? "settings.memory.hideAdvanced" : "settings.memory.showAdvanced")}
                  </button>
                </div>
                <Show when={advanced()}>
                  {qvText("dbPath")}
                  {qvText("bank")}
                  {qvSwitch("polyphonicRecall", false)}
                  {qvSwitch("enhancedRecall", false)}
                  {qvSwitch("proactiveLinking", false)}
                  {qvSwitch("noEmbeddings", false)}
                  {qvText("embeddingModel")}
                  {qvText("embeddingApiUrl")}
                  {qvSecret("embeddingApiKey")}
                  <Show when={qv("llmMode") === "remote"}>
                    {qvText("llmBaseUrl")}
                    {qvSecret("llmApiKey")}
                    {qvText("llmModel")}
                  </Show>
                </Show>
              </SettingsCard>
            </SettingsSection>
          </Show>

          <Show when={c().backend === "hindsight"}>
            <SettingsSection title={translate("settings.memory.hs.sectionTitle")}>
              <SettingsCard>
                <SettingsRow label={translate("settings.memory.hs.source")}>
                  <SegmentedControl
                    label={translate("settings.memory.hs.source")}
                    value={c().cloud?.managed ? "cloud" : "custom"}
                    disabled={saving()}
                    options={["cloud", "custom"].map((value) => ({ value, label: translate(`settings.memory.hs.source.${value}`) }))}
                    onChange={(source) => void save(source === "cloud" ? { cloud: true } : { hindsight: { apiUrl: null, apiToken: null } })}
                    attrs={{ "data-memory-hs-source": "" }}
                  />
                </SettingsRow>
                <Show
                  when={c().cloud?.managed}
                  fallback={
                    <>
                      <BlurTextRow label={translate("settings.memory.hs.apiUrl")} value={c().hindsight?.apiUrl} onSave={(apiUrl) => void save({ hindsight: { apiUrl } })} />
                      <SecretRow label={translate("settings.memory.hs.apiToken")} isSet={c().hindsight?.apiTokenSet === true} onSave={(apiToken) => void save({ hindsight: { apiToken } })} attrs={{ "data-memory-hs": "apiToken" }} />
                      <SettingsRow label={translate("settings.memory.hs.banks.scope")}>
                        <SegmentedControl
                          label={translate("settings.memory.hs.banks.scope")}
                          value={hs("scoping") === "per-project" ? "workspace" : "custom"}
                          disabled={saving()}
                          options={["workspace", "custom"].map((value) => ({ value, label: translate(`settings.memory.hs.banks.scope.${value}`) }))}
                          onChange={(scope) => void save({ hindsight: scope === "workspace" ? { scoping: "per-project", bankId: null } : { scoping: "global" } })}
                        />
                      </SettingsRow>
                      <Show when={hs("scoping") !== "per-project"}>
                        <BlurTextRow label={translate("settings.memory.hs.bankId")} value={hs("bankId")} onSave={(bankId) => void save({ hindsight: { bankId, scoping: "global" } })} />
                      </Show>
                      <details class="border-b border-panel-3 px-4 py-3 text-sm" data-memory-deploy="">
                        <summary class="cursor-pointer text-fg">{translate("settings.memory.hs.deployTitle")}</summary>
                        <pre class="mt-2 whitespace-pre-wrap rounded bg-panel-2 p-2 text-xs text-muted">{translate("settings.memory.hs.deployPrompt")}</pre>
                        <SettingsButton
                          class="mt-2"
                          onClick={() =>
                            void copyText(translate("settings.memory.hs.deployPrompt")).then((route) =>
                              showToast(translate(route ? "settings.memory.hs.deployCopied" : "settings.memory.hs.deployCopyFailed"), route ? "success" : "error"),
                            )
                          }
                        >
                          {translate("common.copy")}
                        </SettingsButton>
                      </details>
                    </>
                  }
                >
                  <SettingsRow
                    label={translate(c().cloud?.tokenExpired ? "settings.memory.hs.cloudExpired" : "settings.memory.hs.cloudManaged")}
                    tip={translate(c().cloud?.tokenExpired ? "settings.memory.hs.cloudExpiredTip" : "settings.memory.hs.cloudManagedTip")}
                  >
                    <Show when={!c().cloud?.tokenExpired}>
                      <SettingsButton busy={migrating()} data-memory-migrate="" onClick={() => void migrate()}>
                        {translate("settings.memory.hs.migrate")}
                      </SettingsButton>
                    </Show>
                  </SettingsRow>
                </Show>
                {hsSwitch("autoRecall", true)}
                {hsSwitch("autoRetain", true)}
                <div class="px-4 py-2">
                  <button type="button" class="text-xs text-accent hover:underline" onClick={() => setAdvanced(!advanced())}>
                    {translate(advanced() ? "settings.memory.hideAdvanced" : "settings.memory.showAdvanced")}
                  </button>
                </div>
                <Show when={advanced()}>
                  <SettingsRow label={translate("settings.memory.qv.scoping")}>
                    <Dropdown
                      label={translate("settings.memory.qv.scoping")}
                      value={hs("scoping") ?? "per-project-tagged"}
                      options={["global", "per-project", "per-project-tagged"].map((value) => ({ value, label: translate(`settings.memory.scoping.${camelKey(value)}`) }))}
                      onChange={(scoping) => void save({ hindsight: { scoping } })}
                    />
                  </SettingsRow>
                  <BlurTextRow label={translate("settings.memory.hs.bankId")} value={hs("bankId")} onSave={(bankId) => void save({ hindsight: { bankId } })} />
                  <SettingsRow label={translate("settings.memory.hs.retainMode")}>
                    <SegmentedControl
                      label={translate("settings.memory.hs.retainMode")}
                      value={hs("retainMode") ?? "full-session"}
                      disabled={saving()}
                      options={["full-session", "last-turn"].map((value) => ({ value, label: translate(`settings.memory.hs.retainMode.${camelKey(value)}`) }))}
                      onChange={(retainMode) => void save({ hindsight: { retainMode } })}
                    />
                  </SettingsRow>
                  {hsSwitch("mentalModelsEnabled", true)}
                  {hsSwitch("mentalModelAutoSeed", true)}
                </Show>
              </SettingsCard>
            </SettingsSection>
            <Show when={c().cloud?.managed}>
              <MemoryBanks currentBank={currentBankName(c().hindsight, c().workspaceName)} />
            </Show>
          </Show>
        </Match>
      </Choose>
    </SettingsSection>
  );
}
