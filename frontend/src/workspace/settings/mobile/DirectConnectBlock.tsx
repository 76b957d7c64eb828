// The direct-connection block of the mobile section: readiness banner, one row per way the phone
// can reach this computer, the engine's advice, and the advanced automatic fix.
import CheckCircle from "lucide-solid/icons/circle-check";
import RefreshCw from "lucide-solid/icons/refresh-cw";
import XCircle from "lucide-solid/icons/circle-x";
import { createSignal, For, Match, onMount, Show, Switch as Choose, type JSX } from "solid-js";
import { openUrlInShell } from "../../../foundation/bridge";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { ErrorRow, LoadingRow, SettingsButton, SettingsCard, SettingsSection } from "../widgets";
import { peerToPeerReady, routerPageUrl, type DirectConnectDiag, type DirectConnectFix } from "./directConnect";

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

function WayRow(props: { label: string; ok: boolean | null; state: string; detail?: string; way: string }): JSX.Element {
  return (
    <div class="flex items-center justify-between gap-3 border-b border-panel-3 px-4 py-2.5 text-sm last:border-b-0" data-direct-way={props.way}>
      <span class="text-fg">{props.label}</span>
      <span class="min-w-0 text-right">
        <span class={props.ok === null ? "text-muted" : props.ok ? "text-success" : "text-danger"} data-direct-state="">
          {props.state}
        </span>
        <Show when={props.detail}>
          <span class="block text-xs text-muted">{props.detail}</span>
        </Show>
      </span>
    </div>
  );
}

function FixResult(props: { result: DirectConnectFix; onRecheck: () => void }): JSX.Element {
  const gatewayIp = () => (typeof props.result.gateway?.ip === "string" ? props.result.gateway.ip : "");
  const openRouter = () => {
    const url = routerPageUrl(gatewayIp());
    if (url) void openUrlInShell(url);
  };
  return (
    <Show
      when={props.result.upnp_found}
      fallback={
        <div class="space-y-2 text-xs" data-direct-fix="no-upnp">
          <div class="text-sm font-medium text-fg">{translate("settings.directConnect.fix.noUpnpTitle")}</div>
          <div class="text-muted">{translate("settings.directConnect.fix.noUpnpDesc")}</div>
          <ol class="list-decimal space-y-0.5 pl-5 text-fg">
            <li>{translate("settings.directConnect.fix.step1")}</li>
            <li>{translate("settings.directConnect.fix.step2")}</li>
            <li>{translate("settings.directConnect.fix.step3")}</li>
          </ol>
          <div class="flex flex-wrap gap-2">
            <SettingsButton disabled={!routerPageUrl(gatewayIp())} onClick={openRouter} data-direct-open-router="">
              {translate("settings.directConnect.fix.openRouter")}
            </SettingsButton>
            <SettingsButton onClick={() => props.onRecheck()}>{translate("settings.directConnect.fix.recheckAfter")}</SettingsButton>
          </div>
          <Show when={props.result.gateway?.guessed && gatewayIp()}>
            <div class="text-muted">{translate("settings.directConnect.fix.guessedNote", { ip: gatewayIp() })}</div>
          </Show>
        </div>
      }
    >
      <div class="space-y-1.5 text-xs" data-direct-fix="upnp">
        <Show when={props.result.igd_name}>
          <div class="text-sm text-fg">{translate("settings.directConnect.fix.foundRouter", { name: props.result.igd_name! })}</div>
        </Show>
        <For each={props.result.steps ?? []}>
          {(step) => (
            <div class="flex items-start gap-2">
              {step.ok ? <CheckCircle size={14} class="mt-px shrink-0 text-success" /> : <XCircle size={14} class="mt-px shrink-0 text-danger" />}
              <span class="text-fg">{step.step}</span>
              <Show when={step.detail}>
                <span class="text-muted">{step.detail}</span>
              </Show>
            </div>
          )}
        </For>
        <Choose fallback={<div class="text-muted" data-direct-verify="unknown">{translate("settings.directConnect.fix.verifyUnknown")}</div>}>
          <Match when={props.result.verify_reachable === true}>
            <div class="text-success" data-direct-verify="ok">{translate("settings.directConnect.fix.verifyOk")}</div>
          </Match>
          <Match when={props.result.verify_reachable === false}>
            <div class="text-danger" data-direct-verify="fail">{translate("settings.directConnect.fix.verifyFail")}</div>
          </Match>
        </Choose>
      </div>
    </Show>
  );
}

export function DirectConnectBlock(): JSX.Element {
  const [diag, setDiag] = createSignal<DirectConnectDiag | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [loadError, setLoadError] = createSignal("");
  const [advancedOpen, setAdvancedOpen] = createSignal(false);
  const [fixing, setFixing] = createSignal(false);
  const [fixResult, setFixResult] = createSignal<DirectConnectFix | null>(null);
  const [fixError, setFixError] = createSignal("");

  const load = async () => {
    setLoading(true);
    setLoadError("");
    try {
      setDiag(((await agentApi.getDirectConnectDiag!()) ?? {}) as DirectConnectDiag);
    } catch (error) {
      setLoadError(messageOf(error));
    } finally {
      setLoading(false);
    }
  };
  onMount(() => void load());

  const fix = async () => {
    if (fixing()) return;
    setFixing(true);
    setFixError("");
    try {
      setFixResult(((await agentApi.fixDirectConnect!()) ?? {}) as DirectConnectFix);
    } catch (error) {
      setFixError(messageOf(error));
    } finally {
      setFixing(false);
    }
  };

  const ready = () => (diag() ? peerToPeerReady(diag()!, Date.now()) : false);
  const cellularDetail = () => {
    const webrtc = diag()?.webrtc;
    if (typeof webrtc?.active === "number" && webrtc.active > 0) return translate("settings.directConnect.cellular.active", { count: webrtc.active });
    const at = webrtc?.lastEstablishedAt;
    const time = typeof at === "number" ? at : typeof at === "string" ? Date.parse(at) : NaN;
    return Number.isFinite(time) ? translate("settings.directConnect.cellular.lastOk", { at: new Date(time).toLocaleString() }) : undefined;
  };

  return (
    <SettingsSection
      title={translate("settings.mobile.directTitle")}
      testId="direct-connect"
      actions={
        <SettingsButton onClick={() => void load()} disabled={loading()} title={translate("settings.directConnect.recheck")} data-direct-recheck="">
          <RefreshCw size={12} class={loading() ? "animate-spin" : ""} aria-hidden="true" />
          {translate("settings.directConnect.recheck")}
        </SettingsButton>
      }
    >
      <Choose>
        <Match when={loadError()}>
          <SettingsCard>
            <ErrorRow message={loadError()} onRetry={() => void load()} />
          </SettingsCard>
        </Match>
        <Match when={!diag()}>
          <SettingsCard>
            <LoadingRow />
          </SettingsCard>
        </Match>
        <Match when={diag()}>
          <div class={`mb-2 rounded-md px-3 py-2 text-sm ${ready() ? "bg-success/10 text-success" : "bg-warning/10 text-warning"}`} data-direct-ready={ready() ? "yes" : "no"}>
            {translate(ready() ? "settings.directConnect.ready.yes" : "settings.directConnect.ready.no")}
          </div>
          <SettingsCard>
            <WayRow
              way="lan"
              label={translate("settings.directConnect.way.lan")}
              ok={diag()!.lan?.ok === true}
              state={diag()!.lan?.ok ? translate("settings.directConnect.state.lanOk", { addr: diag()!.lan?.lan_addr || "-" }) : translate("settings.directConnect.state.no")}
            />
            <WayRow
              way="cellular"
              label={translate("settings.directConnect.way.cellular")}
              ok={ready()}
              state={translate(ready() ? "settings.directConnect.state.yes" : "settings.directConnect.state.no")}
              detail={cellularDetail()}
            />
            <WayRow way="post" label={translate("settings.directConnect.way.post")} ok={null} state={translate("settings.directConnect.state.post")} />
          </SettingsCard>
          <Show when={!ready() && diag()!.advice}>
            <div class="mt-2 text-xs text-muted" data-direct-advice="">
              {diag()!.advice}
            </div>
          </Show>
        </Match>
      </Choose>
      <div class="mt-3">
        <button type="button" class="text-xs text-muted hover:text-fg" aria-expanded={advancedOpen()} onClick={() => setAdvancedOpen(!advancedOpen())} data-direct-advanced="">
          {advancedOpen() ? "▾" : "▸"} {translate("settings.directConnect.advanced.title")}
        </button>
        <Show when={advancedOpen()}>
          <SettingsCard class="mt-2 space-y-3 px-4 py-3">
            <SettingsButton busy={fixing()} onClick={() => void fix()} data-direct-fix-run="">
              {translate("settings.directConnect.fix.button")}
            </SettingsButton>
            <Show when={fixError()}>
              <div class="text-xs text-danger">{translate("settings.directConnect.fix.failed", { message: fixError() })}</div>
            </Show>
            <Show when={fixResult()}>{(result) => <FixResult result={result()} onRecheck={() => void load()} />}</Show>
          </SettingsCard>
        </Show>
      </div>
    </SettingsSection>
  );
}
