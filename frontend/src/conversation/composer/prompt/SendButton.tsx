// The composers' send button.
import ArrowUp from "lucide-solid/icons/arrow-up";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import { Show, type JSX } from "solid-js";

export function SendButton(props: { enabled: boolean; busy?: boolean; tip: string; onSend(): void }): JSX.Element {
  return (
    <button
      type="button"
      class="tovu-touch inline-flex h-8 w-8 items-center justify-center rounded-full bg-accent text-accent-fg transition-opacity disabled:cursor-not-allowed disabled:opacity-40"
      title={props.tip}
      aria-label={props.tip}
      data-testid="composer-send"
      disabled={!props.enabled}
      onClick={() => props.onSend()}
    >
      <Show when={props.busy} fallback={<ArrowUp size={16} />}>
        <LoaderCircle size={16} class="animate-spin" />
      </Show>
    </button>
  );
}
