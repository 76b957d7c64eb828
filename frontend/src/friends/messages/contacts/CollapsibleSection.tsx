// A section of the add tab that stays closed until asked for; it loads each time it is opened.
import { ChevronRight } from "lucide-solid";
import { createSignal, Show, type JSX } from "solid-js";

export function CollapsibleSection(props: { title: string; hint: string; onOpen(): void; children: JSX.Element; attrs?: Record<string, string> }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  return (
    <section class="flex flex-col gap-2" {...props.attrs}>
      <button
        type="button"
        class="flex items-center gap-1 self-start text-xs font-semibold hover:text-accent"
        aria-expanded={open()}
        onClick={() => {
          const next = !open();
          setOpen(next);
          if (next) props.onOpen();
        }}
      >
        <ChevronRight size={14} aria-hidden="true" class="transition-transform" classList={{ "rotate-90": open() }} />
        {props.title}
      </button>
      <Show when={open()}>
        <p class="text-xs text-muted">{props.hint}</p>
        {props.children}
      </Show>
    </section>
  );
}
