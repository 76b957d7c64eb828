import CircleAlert from "lucide-solid/icons/circle-exclamation-point";
import CircleCheck from "lucide-solid/icons/circle-check";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import { For, Match, Show, Switch, type JSX } from "solid-js";
import { toastList, type ToastLevel } from "./toast";

export interface ToastItemProps {
  level: ToastLevel;
  text: string;
  onClick?: () => void;
}

export function ToastItemView(props: ToastItemProps): JSX.Element {
  const clickable = () => typeof props.onClick === "function";
  return (
    <div
      role="status"
      data-level={props.level}
      class="zuvi-toast pointer-events-auto flex h-9 max-w-[420px] items-center gap-2 rounded-full bg-elevated px-4 text-[12.5px] text-fg shadow-lg ring-1 ring-white/5"
      classList={{ "cursor-pointer hover:bg-panel-2": clickable() }}
      onClick={() => props.onClick?.()}
    >
      <Switch>
        <Match when={props.level === "success"}>
          <CircleCheck size={14} class="shrink-0 text-success" aria-hidden="true" />
        </Match>
        <Match when={props.level === "warning"}>
          <TriangleAlert size={14} class="shrink-0 text-warning" aria-hidden="true" />
        </Match>
        <Match when={props.level === "error"}>
          <CircleAlert size={14} class="shrink-0 text-danger" aria-hidden="true" />
        </Match>
      </Switch>
      <span class="truncate">{props.text}</span>
    </div>
  );
}

/** The toast stack, centred at the bottom of the window; only the toasts take the pointer. */
export function ToastHost(): JSX.Element {
  return (
    <Show when={toastList().length > 0}>
      <div class="zuvi-toast-host pointer-events-none fixed inset-x-0 bottom-5 z-[1000] flex flex-col items-center gap-2">
        <For each={toastList()}>{(toast) => <ToastItemView level={toast.level} text={toast.text} onClick={toast.onClick} />}</For>
      </div>
    </Show>
  );
}
