// An image that may come from the marketplace: market icons and screenshots go through the shared
// cache (fetched by the daemon once they come near the viewport), any other address is shown as
// it is. The element stays in the layout but shows only once its image is decoded, so a broken
// or half-loaded picture never flashes.
import { createEffect, createSignal, on, onCleanup, onMount, type JSX } from "solid-js";
import { marketAssetPath } from "./marketAssetPath";
import type { MarketImageHandle } from "./marketImageCache";
import { whenNearViewport } from "./nearViewport";
import { marketImageCache } from "./sharedMarketImages";

export type MarketImageState = "empty" | "loading" | "loaded" | "failed";

export interface MarketImageProps {
  src?: string | null;
  alt?: string;
  class?: string;
  /** "lazy": nothing is fetched until the image's parent comes near the viewport. */
  loading?: "lazy" | "eager";
  /** The width the daemon scales a market image to. */
  width?: number;
  /** For a market icon: the installed package's own icon when the app has one. */
  preferLocal?: boolean;
  onStateChange?: (state: MarketImageState) => void;
  onError?: () => void;
}

export function MarketImage(props: MarketImageProps): JSX.Element {
  let element!: HTMLImageElement;
  const [near, setNear] = createSignal(props.loading !== "lazy");
  const [state, setState] = createSignal<MarketImageState>("empty");
  const [shown, setShown] = createSignal<string | undefined>(undefined);
  // Each new address starts a generation; answers of an older one are dropped.
  let generation = 0;
  let handle: MarketImageHandle | null = null;

  onMount(() => {
    if (near()) return;
    onCleanup(whenNearViewport(element.parentElement ?? element, () => setNear(true)));
  });

  function fail(): void {
    handle?.discard();
    setState("failed");
    props.onError?.();
  }

  createEffect(
    on([() => props.src, () => props.width, () => props.preferLocal], ([src, width, preferLocal]) => {
      const current = ++generation;
      handle = null;
      if (!src) {
        setShown(undefined);
        setState("empty");
        return;
      }
      const key = marketAssetPath(src, { width, preferLocal });
      if (key === null) {
        setState("loading");
        createEffect(() => setShown(near() ? src : undefined));
        return;
      }
      const opened = marketImageCache().open(key);
      handle = opened;
      onCleanup(() => opened.close());
      opened.subscribe((event) => {
        if (current !== generation) return;
        if (event.kind === "failed") return fail();
        // A refreshed picture replaces a shown one without hiding it: the element keeps the old
        // picture until the new one has loaded.
        const keep = state() === "loaded";
        setShown(event.snapshot.url);
        setState(event.snapshot.decoded || keep ? "loaded" : "loading");
      });
      const ready = opened.snapshot();
      setShown(ready?.url);
      setState(ready?.decoded ? "loaded" : "loading");
      if (!ready) createEffect(() => near() && opened.load());
    }),
  );

  function checkLoaded(): void {
    const current = generation;
    const address = element.getAttribute("src");
    if (!address || address !== shown()) return;
    const decoding = typeof element.decode === "function" ? element.decode() : Promise.resolve();
    decoding.then(
      () => {
        if (current !== generation || shown() !== address) return;
        if (element.naturalWidth === 0) return fail();
        handle?.markDecoded(address);
        setState("loaded");
      },
      () => {
        if (current === generation && shown() === address) fail();
      },
    );
  }

  createEffect(on(state, (value) => props.onStateChange?.(value)));

  return (
    <img
      ref={element}
      src={shown()}
      alt={props.alt ?? ""}
      class={props.class}
      draggable={false}
      data-market-image-state={state()}
      style={{ visibility: state() === "loaded" ? "visible" : "hidden" }}
      onLoad={checkLoaded}
      onError={() => {
        if (element.getAttribute("src") === shown() && shown()) fail();
      }}
    />
  );
}
