// A call's status: a spinner while it runs, a cross when it failed, else a check.
import { Match, Switch, type JSX } from "solid-js";
import Check from "lucide-solid/icons/check";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import X from "lucide-solid/icons/x";

export function StatusMark(props: { status: string | undefined }): JSX.Element {
  return (
    <span class="inline-flex shrink-0" data-status-mark={props.status ?? "success"}>
      <Switch fallback={<Check size={14} class="text-success" />}>
        <Match when={props.status === "running"}><LoaderCircle size={14} class="animate-spin text-muted" /></Match>
        <Match when={props.status === "error"}><X size={14} class="text-danger" /></Match>
      </Switch>
    </span>
  );
}
