// The card of a permission request: what the tool wants to do (a command, a file and its diff)
// and the four answers; "allow for this session" only when the engine offers it.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { Button, showToast } from "../../foundation/ui";
import type { InteractionRecord } from "../session/records";

export interface PermissionCardStore {
  useInteraction(requestId: string): InteractionRecord | undefined;
  resolvePermission(requestId: string, decision: string): Promise<void>;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const record = (value: unknown): Record<string, unknown> => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});

function Preview(props: { request: Record<string, unknown> }): JSX.Element {
  const preview = () => record(props.request.preview);
  const kind = () => text(preview().kind);
  const diffLines = () => (text(preview().diff).trim() === "" ? [] : text(preview().diff).split("\n"));
  return (
    <Show
      when={kind() === "bash" || kind() === "write" || kind() === "edit"}
      fallback={<div class="text-sm">{text(props.request.title)}</div>}
    >
      <Show when={kind() === "bash"} fallback={
        <div class="flex flex-col gap-1">
          <div class="font-mono text-xs">{text(preview().path)}</div>
          <Show when={diffLines().length > 0}>
            <pre class="tovu-permission-diff max-h-64 overflow-auto rounded bg-panel-2 p-2 font-mono text-xs">
              <For each={diffLines()}>
                {(line) => (
                  <div classList={{ "text-success": line.startsWith("+") && !line.startsWith("+++"), "text-danger": line.startsWith("-") && !line.startsWith("---") }}>{line || " "}</div>
                )}
              </For>
            </pre>
          </Show>
        </div>
      }>
        <pre class="tovu-permission-command overflow-auto rounded bg-panel-2 p-2 font-mono text-xs">{text(preview().command)}</pre>
      </Show>
    </Show>
  );
}

export function PermissionCard(props: { store: PermissionCardStore; requestId: string }): JSX.Element {
  const interaction = createMemo(() => props.store.useInteraction(props.requestId), undefined, { equals: false });
  const request = () => interaction()?.request ?? {};
  const resolved = () => interaction()?.resolved;
  const [busy, setBusy] = createSignal(false);
  const sessionApproval = () => (request().sessionApproval ? record(request().sessionApproval) : null);

  async function decide(decision: string): Promise<void> {
    if (busy()) return;
    setBusy(true);
    try {
      await props.store.resolvePermission(props.requestId, decision);
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), "error");
    } finally {
      setBusy(false);
    }
  }

  return (
    <div class="tovu-permission-card flex flex-col gap-2 rounded-lg border border-border bg-panel p-3" data-request={props.requestId}>
      <div class="text-sm font-medium">
        {translate("session.permission.title")} <span class="font-mono text-xs text-muted">{text(request().tool)}</span>
      </div>
      <Preview request={request()} />
      <Show when={resolved()} fallback={
        <div class="flex flex-wrap gap-2">
          <Button variant="primary" disabled={busy()} onClick={() => void decide("allow")}>{translate("permission.allowOnce")}</Button>
          <Show when={sessionApproval()}>
            {(approval) => <Button disabled={busy()} title={text(approval().label)} onClick={() => void decide("session")}>{translate("permission.session")}</Button>}
          </Show>
          <Button disabled={busy()} onClick={() => void decide("always")}>{translate("permission.always")}</Button>
          <Button variant="danger" disabled={busy()} onClick={() => void decide("deny")}>{translate("permission.deny")}</Button>
        </div>
      }>
        {(resolution) => (
          <div class="text-xs text-muted" data-status>
            {"decision" in resolution() && (resolution() as { decision: unknown }).decision === "deny"
              ? translate("session.permission.denied")
              : translate("session.permission.allowed")}
          </div>
        )}
      </Show>
    </div>
  );
}
