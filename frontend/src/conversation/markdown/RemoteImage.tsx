// A web image in a reply is loaded only when the user asks for it: its address could carry
// data out of the conversation (a prompt-injected URL), so until the click only the host shows.
import { createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";

export function remoteHost(url: string): string {
  try {
    return new URL(url, "https://invalid.invalid").host || url;
  } catch {
    return url;
  }
}

export interface RemoteImageProps {
  url: string;
  alt?: string;
  onOpen?: (url: string, name: string) => void;
}

export function RemoteImage(props: RemoteImageProps): JSX.Element {
  const [requested, setRequested] = createSignal(false);
  const [failed, setFailed] = createSignal(false);
  const host = () => remoteHost(props.url);
  return (
    <Show
      when={requested() && !failed()}
      fallback={
        <button
          type="button"
          class="tovu-remote-image inline-flex items-center gap-2 text-xs text-muted"
          data-remote-image={props.url}
          title={props.url}
          onClick={() => {
            setFailed(false);
            setRequested(true);
          }}
        >
          {failed() ? translate("session.remoteImage.failed", { host: host() }) : translate("session.remoteImage.load", { host: host() })}
          <Show when={props.alt}>
            <span class="text-fg">{props.alt}</span>
          </Show>
        </button>
      }
    >
      <img
        src={props.url}
        alt={props.alt ?? ""}
        referrerpolicy="no-referrer"
        class="tovu-inline-image"
        data-image-name={props.alt ?? ""}
        onError={() => setFailed(true)}
        onClick={() => props.onOpen?.(props.url, props.alt || host())}
      />
    </Show>
  );
}
