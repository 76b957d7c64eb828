// The two small entries into the apps: the favourites panel and the apps page.
import Star from "lucide-solid/icons/star";
import type { JSX } from "solid-js";
import { openFavoritesPanel } from "./opening";

const ICON_BUTTON =
  "inline-flex h-8 w-8 items-center justify-center rounded-md text-muted hover:bg-panel-2 hover:text-fg focus-visible:outline focus-visible:outline-2 focus-visible:outline-accent";

export function FavoritesButton(props: { class?: string }): JSX.Element {
  return (
    <button
      type="button"
      class={`${ICON_BUTTON} ${props.class ?? ""}`}
      aria-label="打开收藏应用列表"
      title="收藏后，AI 会更关注这类应用，并同步到移动端。"
      data-testid="favorites-button"
      onClick={() => openFavoritesPanel()}
    >
      <Star size={16} aria-hidden="true" />
    </button>
  );
}

export function AllAppsButton(props: { onOpen?: () => void; class?: string }): JSX.Element {
  return (
    <button
      type="button"
      class={props.class ?? "inline-flex h-7 items-center rounded-md px-3 text-xs text-muted hover:bg-panel-2 hover:text-fg"}
      onClick={() => {
        props.onOpen?.();
        window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail: { tab: "all" } }));
      }}
    >
      全部应用
    </button>
  );
}
