// A web image in a reply is loaded only when the user asks for it: its address could carry
// data out of the conversation (a prompt-injected URL), so until the click only the host shows.
// The click fetches it without a referrer or credentials and shows the bytes from a blob: URL;
// the page's content policy lets no web address load as an image directly.
import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";

// Larger answers are not images worth holding in the page.
const MAX_REMOTE_IMAGE_BYTES = 32 * 1024 * 1024;

export function remoteHost(url: string): string {
  try {
    return new URL(url, "https://invalid.invalid").host || url;
  } catch {
    return url;
  }
}

/** Fetches a web image once, without referrer or cookies; answers its bytes as a blob. */
export async function fetchRemoteImage(url: string, signal?: AbortSignal): Promise<Blob> {
  const parsed = new URL(url);
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") throw new Error("image.remote_scheme");
  const response = await fetch(parsed.href, { referrerPolicy: "no-referrer", credentials: "omit", cache: "no-store", ...(signal ? { signal } : {}) });
  if (!response.ok) throw new Error(`image.remote_status_${response.status}`);
  if (Number(response.headers.get("content-length") ?? 0) > MAX_REMOTE_IMAGE_BYTES) throw new Error("image.too_large");
  const blob = await response.blob();
  if (blob.size > MAX_REMOTE_IMAGE_BYTES) throw new Error("image.too_large");
  if (blob.type !== "" && !blob.type.startsWith("image/")) throw new Error("image.not_image");
  return blob;
}

export interface RemoteImageProps {
  url: string;
  alt?: string;
  onOpen?: (url: string, name: string) => void;
}

export function RemoteImage(props: RemoteImageProps): JSX.Element {
  const [shown, setShown] = createSignal<string | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [failed, setFailed] = createSignal(false);
  const host = () => remoteHost(props.url);
  let aborter: AbortController | null = null;
  const release = () => {
    const url = shown();
    if (url) URL.revokeObjectURL(url);
  };
  onCleanup(() => {
    aborter?.abort();
    release();
  });
  const load = async () => {
    if (loading()) return;
    aborter = new AbortController();
    setFailed(false);
    setLoading(true);
    try {
      const blob = await fetchRemoteImage(props.url, aborter.signal);
      release();
      setShown(URL.createObjectURL(blob));
    } catch {
      if (!aborter.signal.aborted) setFailed(true);
    } finally {
      setLoading(false);
    }
  };
  return (
    <Show
      when={shown() && !failed()}
      fallback={
        <button
          type="button"
          class="tovu-remote-image inline-flex items-center gap-2 text-xs text-muted"
          data-remote-image={props.url}
          aria-busy={loading()}
          title={props.url}
          onClick={() => void load()}
        >
          {failed() ? translate("session.remoteImage.failed", { host: host() }) : translate("session.remoteImage.load", { host: host() })}
          <Show when={props.alt}>
            <span class="text-fg">{props.alt}</span>
          </Show>
        </button>
      }
    >
      <img
        src={shown()!}
        alt={props.alt ?? ""}
        class="tovu-inline-image"
        data-image-name={props.alt ?? ""}
        data-remote-source={props.url}
        onError={() => setFailed(true)}
        onClick={() => props.onOpen?.(shown()!, props.alt || host())}
      />
    </Show>
  );
}
