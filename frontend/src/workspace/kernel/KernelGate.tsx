// Holds the workspace back until the local engine answers with the "zad" kernel.
import { Match, onCleanup, onMount, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";
import { createKernelGate } from "./kernelGate";
import { probeAgentKernel } from "./probeKernel";
import { runStartupSteps } from "./startupSteps";

export function KernelGate(props: { children: JSX.Element }): JSX.Element {
  const gate = createKernelGate({
    probe: (force) => probeAgentKernel(force),
    onReady: runStartupSteps,
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    now: () => Date.now(),
  });
  onMount(() => void gate.attempt(false));
  onCleanup(() => gate.dispose());

  return (
    <Switch>
      <Match when={gate.state() === "zad"}>{props.children}</Match>
      <Match when={gate.state() === "probing"}>
        <div class="zuvi-kernel-gate flex h-full min-h-0 flex-1 items-center justify-center bg-canvas text-sm text-muted" data-kernel-gate="probing" role="status">
          <span class="mr-2 inline-block h-4 w-4 animate-spin rounded-full border-2 border-muted/40 border-t-brand" aria-hidden="true" />
          {translate("gate.probing")}
        </div>
      </Match>
      <Match when={gate.state() === "unreachable"}>
        <div class="zuvi-kernel-gate flex h-full min-h-0 flex-1 flex-col items-center justify-center gap-3 bg-canvas text-fg" data-kernel-gate="unreachable" role="alert">
          <p class="max-w-md text-center text-sm">{translate("gate.unreachable")}</p>
          <Button variant="primary" onClick={() => void gate.attempt(true)}>
            {translate("common.retry")}
          </Button>
        </div>
      </Match>
    </Switch>
  );
}
