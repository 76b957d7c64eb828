// Views mounted into a rendered block after it is in the DOM: local images (stored or previewed
// from disk) and click-to-load web images. Each is disposed with its element.
import { createResource, type JSX } from "solid-js";
import { render } from "solid-js/web";
import { InlineLocalImageView } from "../images/InlineLocalImageView";
import { cachedPreview, type PreviewFetcher } from "../images/localPreview";
import type { ImageDescriptor } from "../images/scopes";
import { StoredImageView } from "../images/StoredImageView";
import { absoluteLinkPath } from "./linkTargets";
import { RemoteImage } from "./RemoteImage";

export interface LocalImageContext {
  sessionId: string;
  messageId: string;
  autoGallery?: boolean;
  fetcher?: PreviewFetcher;
}

export interface EmbedOptions {
  resolvePath?: (path: string) => string;
  resolveImage?: (href: string) => ImageDescriptor | null | undefined;
  loadImage?: (href: string) => Promise<ImageDescriptor | null | undefined>;
  localImage?: LocalImageContext;
  openImage(url: string, name: string, path?: string): void;
}

function LazyStoredImage(props: { href: string; alt: string; options: EmbedOptions; path: string }): JSX.Element {
  const [image, { refetch }] = createResource(() => props.options.loadImage!(props.href).catch(() => null));
  const local = props.options.localImage;
  return (
    <>
      {image.loading ? (
        <StoredImageView image={null} loading alt={props.alt} />
      ) : image() || !local ? (
        <StoredImageView image={image()} alt={props.alt} onRetryLookup={() => void refetch()} onOpen={(url, name) => props.options.openImage(url, name, props.path)} />
      ) : (
        <InlineLocalImageView {...local} path={props.path} alt={props.alt} variant="explicit" onOpen={(data, label) => props.options.openImage(data.url, label, props.path)} />
      )}
    </>
  );
}

function localImageView(href: string, alt: string, options: EmbedOptions): () => JSX.Element {
  const path = absoluteLinkPath(href, options.resolvePath);
  const stored = options.resolveImage?.(href);
  if (stored) return () => <StoredImageView image={stored} alt={alt} onOpen={(url, name) => options.openImage(url, name, stored.path)} />;
  const local = options.localImage;
  const previewCached = local ? cachedPreview({ sessionId: local.sessionId, messageId: local.messageId, path }) : undefined;
  if (options.loadImage && !previewCached) return () => <LazyStoredImage href={href} alt={alt} options={options} path={path} />;
  if (local) {
    return () => (
      <InlineLocalImageView {...local} path={path} alt={alt} variant="explicit" onOpen={(data, label) => options.openImage(data.url, label, path)} />
    );
  }
  return () => <StoredImageView image={null} alt={alt} />;
}

/** Mounts the embedded views under `root`; answers the function that disposes them. */
export function mountEmbeds(root: HTMLElement, options: EmbedOptions): () => void {
  const disposers: Array<() => void> = [];
  for (const element of root.querySelectorAll<HTMLElement>("[data-tovu-local-image]")) {
    const href = element.getAttribute("data-tovu-local-image") ?? "";
    const alt = element.getAttribute("data-image-alt") ?? "";
    element.replaceChildren();
    disposers.push(render(localImageView(href, alt, options), element));
  }
  for (const element of root.querySelectorAll<HTMLElement>("[data-tovu-remote-image]")) {
    const url = element.getAttribute("data-tovu-remote-image") ?? "";
    const alt = element.getAttribute("data-image-alt") ?? element.getAttribute("alt") ?? "";
    const host = element.tagName === "IMG" ? document.createElement("span") : element;
    if (host !== element) element.replaceWith(host);
    host.replaceChildren();
    disposers.push(render(() => <RemoteImage url={url} alt={alt} onOpen={(src, name) => options.openImage(src, name)} />, host));
  }
  return () => disposers.splice(0).forEach((dispose) => dispose());
}
