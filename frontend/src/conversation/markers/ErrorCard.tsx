// The card of an error marker: credits, a provider notice, an automatic retry with its countdown,
// or any other error; with the retry controller's state (stopped, nothing to retry, credential
// rotation) and the retry buttons.
import { createMemo, Match, Show, Switch, type JSX } from "solid-js";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import { currentLanguage } from "../../foundation/i18n/language";
import { translate } from "../../foundation/i18n/translate";
import { Button } from "../../foundation/ui/Button";
import { sessionRetryController } from "../session/manager";
import type { TimelineEntry, TimelineMarker } from "../session/records";
import { errorMarkerState } from "../session/retry/markerState";
import type { RetryController } from "../session/retry/retryController";
import type { SessionState } from "../session/state";
import { createTicker } from "../tools/elapsed";
import { autoKind, errorForm, errorOfMarker, providerNotice } from "./errorForms";

export const OPEN_RECHARGE_EVENT = "zuvi:open-recharge";

export type ErrorCardController = Pick<RetryController, "countdown" | "stopped" | "nothing" | "retrying" | "rotation" | "retry" | "stopAutoRetry" | "stopRotation">;

export interface ErrorCardStore {
  readonly sessionId: string;
  useMarker(id: string): TimelineMarker | undefined;
  timeline(): readonly TimelineEntry[];
  readonly internals: { state: SessionState };
}

export interface ErrorCardProps {
  store: ErrorCardStore;
  markerId: string;
  /** The session's retry controller (the session manager's, when not given). */
  controller?: ErrorCardController | null;
}

const AUTO_TITLES: Record<string, [string, string]> = {
  rate_limited: ["session.error.rateLimitedTitle", "session.error.rateLimitedBody"],
  stream_interrupted: ["session.error.streamInterruptedTitle", "session.error.streamInterruptedBody"],
  provider_unavailable: ["session.error.providerUnavailableTitle", "session.error.providerUnavailableBody"],
};

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function RotationLines(props: { controller: ErrorCardController }): JSX.Element {
  const rotation = () => props.controller.rotation();
  const rotating = () => {
    const state = rotation();
    return !!state && !state.exhausted && !state.interrupted && (state.inFlight || state.rotations > 0);
  };
  return (
    <Show when={rotation()}>
      {(state) => (
        <div class="flex flex-wrap items-center gap-2 text-xs" data-rotation>
          <Switch>
            <Match when={rotating()}>
              <span>
                {state().servingLabel
                  ? translate("session.error.rotationRotated", { label: state().servingLabel, count: state().rotations })
                  : translate("session.error.rotationStarting")}
              </span>
              <button type="button" class="text-accent hover:underline" onClick={() => props.controller.stopRotation()}>
                {translate("session.error.rotationStop")}
              </button>
            </Match>
            <Match when={state().exhausted}><span class="text-warning">{translate("session.error.rotationExhausted")}</span></Match>
            <Match when={state().interrupted}><span class="text-muted">{translate("session.error.rotationStopped")}</span></Match>
          </Switch>
        </div>
      )}
    </Show>
  );
}

/** The countdown, ticking down from the controller's delay once it appears. */
function Countdown(props: { seconds: number; attempt: number }): JSX.Element {
  const started = Date.now();
  const now = createTicker(() => true);
  const left = () => Math.max(1, props.seconds - Math.floor((now() - started) / 1000));
  return <span data-countdown>{translate("session.error.providerUnavailableAuto", { seconds: left(), attempt: props.attempt })}</span>;
}

export function ErrorCard(props: ErrorCardProps): JSX.Element {
  const marker = createMemo(() => props.store.useMarker(props.markerId), undefined, { equals: false });
  const error = () => errorOfMarker(marker());
  const form = () => errorForm(error());
  const controller = () => props.controller ?? sessionRetryController(props.store.sessionId);
  const attemptKey = () => text(marker()?.attemptKey) || props.markerId;
  const pending = () => {
    props.store.timeline();
    const current = marker();
    return !!current && errorMarkerState(props.store.internals.state, current) === "pending";
  };
  const retryable = () => error().retryable !== false;
  const countdown = () => controller()?.countdown(attemptKey()) ?? null;
  const stopped = () => !!controller()?.stopped(attemptKey());
  const nothing = () => !!controller()?.nothing(attemptKey());
  const retrying = () => !!controller()?.retrying();
  const message = () => text(error().message);

  const RetryButton = () => (
    <Show when={controller() && retryable() && pending()}>
      <Button size="sm" disabled={retrying()} onClick={() => void controller()!.retry(props.markerId)} data-retry>
        {translate("common.retry")}
      </Button>
    </Show>
  );
  const Nothing = () => <Show when={nothing()}><div class="text-xs text-muted">{translate("session.error.retryNothing")}</div></Show>;

  return (
    <Show when={marker()}>
      <div class="tovu-error-card flex flex-col gap-1.5 rounded-lg border border-danger/40 bg-danger/5 p-3 text-sm" data-marker={props.markerId} data-error-form={form()}>
        <Switch>
          <Match when={form() === "credits"}>
            <div class="flex items-center gap-2 font-medium"><TriangleAlert size={14} class="text-warning" />{translate("session.error.creditsTitle")}</div>
            <div class="text-muted">{translate("session.error.creditsBody")}</div>
            <div>
              <Button size="sm" variant="primary" onClick={() => window.dispatchEvent(new CustomEvent(OPEN_RECHARGE_EVENT))}>
                {translate("session.error.recharge")}
              </Button>
            </div>
          </Match>
          <Match when={form() === "provider"}>
            <div class="flex items-center gap-2 font-medium" data-error-title>
              <TriangleAlert size={14} class="text-warning" />
              {providerNotice(error(), currentLanguage()).title}
            </div>
            <div class="text-muted">{providerNotice(error(), currentLanguage()).body}</div>
            <Show when={message()}><div class="whitespace-pre-wrap break-words font-mono text-xs">{message()}</div></Show>
            <Show when={controller()}>{(c) => <RotationLines controller={c()} />}</Show>
            <div><RetryButton /></div>
          </Match>
          <Match when={form() === "auto"}>
            <div class="flex items-center gap-2 font-medium" data-error-title>
              <TriangleAlert size={14} class="text-warning" />
              {translate(AUTO_TITLES[autoKind(error())]![0])}
              <span class="font-mono text-xs text-muted">{autoKind(error())}</span>
            </div>
            <div class="text-muted">{translate(AUTO_TITLES[autoKind(error())]![1])}</div>
            <Show when={message()}><div class="whitespace-pre-wrap break-words font-mono text-xs">{message()}</div></Show>
            <Show keyed when={countdown()} fallback={<Show when={stopped()}><div class="text-xs text-muted" data-retry-stopped>{translate("session.error.providerUnavailableStopped")}</div></Show>}>
              {(running) => (
                <div class="flex flex-wrap items-center gap-2 text-xs">
                  <Countdown seconds={running.seconds} attempt={running.attempt} />
                  <button type="button" class="text-accent hover:underline" onClick={() => controller()?.stopAutoRetry()}>
                    {translate("session.error.providerUnavailableStop")}
                  </button>
                </div>
              )}
            </Show>
            <Show when={controller()}>{(c) => <RotationLines controller={c()} />}</Show>
            <Nothing />
            <div><RetryButton /></div>
          </Match>
          <Match when={true}>
            <div class="flex items-center gap-2 font-medium text-danger" data-error-title><TriangleAlert size={14} />{translate("session.error.title")}</div>
            <div class="whitespace-pre-wrap break-words text-xs">
              <Show when={text(error().code)}><span class="mr-2 font-mono text-muted">{text(error().code)}</span></Show>
              {message()}
            </div>
            <Nothing />
            <div><RetryButton /></div>
          </Match>
        </Switch>
      </div>
    </Show>
  );
}
