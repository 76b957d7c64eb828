// The window's image viewer state: closed (null) or a list of pictures and the one shown. Any
// view opens it; the `ImageLightbox` mounted once in the window shows it.
import { createSignal } from "solid-js";

export interface LightboxItem {
  url: string;
  name?: string;
  /** The picture's local file, for the file menu on a right click. */
  path?: string;
}

export interface ImageLightboxState {
  items: readonly LightboxItem[];
  index: number;
}

export interface OpenImageLightboxOptions {
  items?: readonly LightboxItem[];
  index?: number;
  path?: string;
}

const [state, setState] = createSignal<ImageLightboxState | null>(null);

export const imageLightboxState = state;

/**
 * Opens the viewer on `url`. With a list of items it starts at the item showing `url` (the first
 * when none does) or at `options.index`, clamped into the list; without, on that one picture.
 */
export function openImageLightbox(url: string, name?: string, options: OpenImageLightboxOptions = {}): void {
  const items = options.items?.length ? options.items.map((item) => ({ ...item })) : null;
  if (!items) {
    const item: LightboxItem = { url };
    if (name !== undefined) item.name = name;
    if (options.path !== undefined) item.path = options.path;
    setState({ items: [item], index: 0 });
    return;
  }
  const found = Math.max(0, items.findIndex((item) => item.url === url));
  const wanted = typeof options.index === "number" && Number.isFinite(options.index) ? Math.trunc(options.index) : found;
  setState({ items, index: Math.min(Math.max(wanted, 0), items.length - 1) });
}

export function closeImageLightbox(): void {
  setState(null);
}

/** Shows the previous (-1) or next (+1) picture, wrapping around at either end. */
export function stepImageLightbox(step: -1 | 1): void {
  setState((current) => {
    if (!current || current.items.length < 2) return current;
    const count = current.items.length;
    return { ...current, index: (current.index + step + count) % count };
  });
}
