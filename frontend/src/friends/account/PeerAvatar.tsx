// A person's round avatar: the checked image over the name's initial, with an optional presence dot.
import { createSignal, Show, type JSX } from "solid-js";
import { checkedAvatarUrl } from "../../foundation/cloud/avatar";
import { translate } from "../../foundation/i18n";

export interface PeerAvatarProps {
  avatar?: string | null;
  name: string;
  /** true or false draws a presence dot; undefined draws none. */
  online?: boolean;
  size?: number;
}

export function PeerAvatar(props: PeerAvatarProps): JSX.Element {
  const size = () => props.size ?? 36;
  const source = () => checkedAvatarUrl(props.avatar);
  const [failedSource, setFailedSource] = createSignal<string | null>(null);
  const [loadedSource, setLoadedSource] = createSignal<string | null>(null);
  const initial = () => (Array.from(props.name.trim())[0] ?? "?").toUpperCase();
  return (
    <span
      class="relative inline-grid shrink-0 place-items-center rounded-full bg-panel text-muted"
      style={{ width: `${size()}px`, height: `${size()}px`, "font-size": `${Math.round(size() * 0.42)}px` }}
      data-peer-avatar=""
    >
      <span aria-hidden="true">{initial()}</span>
      <Show when={source() !== failedSource() ? source() : null}>
        {(url) => (
          <img
            src={url()}
            alt=""
            class="absolute inset-0 h-full w-full rounded-full object-cover transition-opacity duration-200"
            style={{ opacity: loadedSource() === url() ? 1 : 0 }}
            onLoad={() => setLoadedSource(url())}
            onError={() => setFailedSource(url())}
          />
        )}
      </Show>
      <Show when={props.online !== undefined}>
        <span
          class="absolute bottom-0 right-0 h-2.5 w-2.5 rounded-full border-2 border-[var(--ma-base)]"
          classList={{ "bg-success": props.online === true, "bg-muted": props.online !== true }}
          title={props.online ? translate("conv.online") : undefined}
          data-presence={props.online ? "online" : "offline"}
        />
      </Show>
    </span>
  );
}
