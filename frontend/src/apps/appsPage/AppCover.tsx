// A card's cover: the app's first screenshot, asked for only once the card comes near the view,
// and again when the page says the app's images changed.
import { createEffect, createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { MarketImage } from "../marketImages";
import { whenNearViewport } from "../marketImages/nearViewport";
import { coverOf } from "./coverCache";

export function AppCover(props: { id: string; revision: number; children?: JSX.Element }): JSX.Element {
  let box!: HTMLDivElement;
  const [near, setNear] = createSignal(false);
  const [cover, setCover] = createSignal<string | null>(null);
  onMount(() => onCleanup(whenNearViewport(box, () => setNear(true))));
  createEffect(() => {
    if (!near()) return;
    void props.revision;
    const id = props.id;
    void coverOf(id).then((src) => {
      if (id === props.id) setCover(src);
    });
  });
  return (
    <div ref={box} class="relative h-28 overflow-hidden rounded-t-xl bg-gradient-to-br from-accent/20 to-panel-2">
      <Show when={cover()} keyed>
        {(src) => <MarketImage src={src} width={720} alt="" class="h-full w-full object-cover" />}
      </Show>
      {props.children}
    </div>
  );
}
