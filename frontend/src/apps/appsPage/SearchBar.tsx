// The market search field: Enter runs (not while an input method composes), Escape clears.
import type { JSX } from "solid-js";
import { translate } from "../../foundation/i18n";

export function SearchBar(props: { text: string; onText(text: string): void; onSearch(text: string): void; onClear(): void }): JSX.Element {
  const text = () => props.text;
  const clear = () => props.onClear();
  return (
    <form
      class="flex items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        props.onSearch(text());
      }}
    >
      <input
        type="search"
        data-apps-search
        class="h-8 w-72 rounded-md border border-border bg-canvas px-2 text-sm outline-none focus:border-accent"
        placeholder={translate("apps.search.placeholder")}
        value={props.text}
        onInput={(event) => props.onText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            if (event.isComposing || event.keyCode === 229) return;
            props.onSearch(text());
          } else if (event.key === "Escape") {
            event.preventDefault();
            clear();
          }
        }}
      />
      <button type="submit" class="h-8 rounded-md bg-accent px-3 text-xs text-white hover:opacity-90">
        {translate("apps.search.submit")}
      </button>
      <button type="button" class="h-8 rounded-md px-2 text-xs text-muted hover:text-fg" onClick={clear}>
        {translate("apps.search.clear")}
      </button>
    </form>
  );
}
