// The sort choice of the "all" tab: a button opening a list; arrow keys move, Enter or Space
// choose, Escape or a click outside close.
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { SORT_OPTIONS, type SortValue } from "./pageRules";

export function SortSelector(props: { value: SortValue; onChange(value: SortValue): void }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [active, setActive] = createSignal(0);
  let root!: HTMLDivElement;
  const labelOf = (value: SortValue) => translate(SORT_OPTIONS.find(([option]) => option === value)?.[1] ?? SORT_OPTIONS[0][1]);
  const outside = (event: Event) => {
    if (!root.contains(event.target as Node)) setOpen(false);
  };
  document.addEventListener("pointerdown", outside, true);
  onCleanup(() => document.removeEventListener("pointerdown", outside, true));

  function show(): void {
    setActive(Math.max(0, SORT_OPTIONS.findIndex(([option]) => option === props.value)));
    setOpen(true);
  }
  function choose(index: number): void {
    setOpen(false);
    props.onChange(SORT_OPTIONS[index]![0]);
  }
  function onKeyDown(event: KeyboardEvent): void {
    if (!open()) {
      if (["ArrowDown", "ArrowUp", "Enter", " "].includes(event.key)) {
        event.preventDefault();
        show();
      }
      return;
    }
    const moves: Record<string, number> = { ArrowDown: 1, ArrowUp: -1 };
    if (event.key in moves) setActive((index) => (index + moves[event.key]! + SORT_OPTIONS.length) % SORT_OPTIONS.length);
    else if (event.key === "Enter" || event.key === " ") choose(active());
    else if (event.key === "Escape") setOpen(false);
    else return;
    event.preventDefault();
  }
  return (
    <div ref={root} class="relative flex items-center gap-2 text-xs">
      <span class="text-muted">{translate("apps.all.sortLabel")}</span>
      <button type="button" aria-haspopup="listbox" aria-expanded={open()} data-apps-sort class="rounded-md border border-border px-2 py-1 hover:bg-panel-2" onClick={() => (open() ? setOpen(false) : show())} onKeyDown={onKeyDown}>
        {labelOf(props.value)} ▾
      </button>
      <Show when={open()}>
        <ul role="listbox" class="absolute right-0 top-full z-20 mt-1 min-w-40 rounded-lg border border-border bg-elevated p-1 shadow-lg">
          <For each={SORT_OPTIONS}>
            {([value, key], index) => (
              <li
                role="option"
                aria-selected={value === props.value}
                class={`cursor-pointer rounded-md px-2 py-1.5 ${index() === active() ? "bg-panel-2" : ""} ${value === props.value ? "text-accent" : ""}`}
                onPointerEnter={() => setActive(index())}
                onClick={() => choose(index())}
              >
                {translate(key)}
              </li>
            )}
          </For>
        </ul>
      </Show>
    </div>
  );
}
