// The workspace's avatars: a person shows the initial until the checked avatar image has loaded
// (then fades it in, through the shared avatar check, so other users' URLs never reach a host
// they should not), a device shows a device icon, and a dot tells how the device is reached.
import { Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { PeerAvatar } from "../account/PeerAvatar";
import { friendText, type FriendTextKey } from "../texts";
import type { ConnectionMode } from "../workspace/friendsController";

const MODE_TEXT: Record<string, [FriendTextKey, FriendTextKey]> = {
  local: ["networkLocal", "networkLocalHint"],
  direct: ["networkDirect", "networkDirectHint"],
  connecting: ["networkConnecting", "networkConnectingHint"],
  fallback: ["networkFallback", "networkFallbackHint"],
  unknown: ["networkUnknown", "networkUnknownHint"],
};

/** The dot's title: the mode's text, " · ", and what that mode means. */
export function connectionTitle(mode: ConnectionMode, language = currentLanguage()): string {
  const [label, hint] = MODE_TEXT[mode] ?? MODE_TEXT.unknown!;
  return `${friendText(language, label)} · ${friendText(language, hint)}`;
}

export function ConnectionDot(props: { mode: ConnectionMode }) {
  const known = () => (Object.hasOwn(MODE_TEXT, props.mode) ? props.mode : "unknown");
  return <span class="fc-dot" data-mode={known()} title={connectionTitle(props.mode)} role="img" aria-label={connectionTitle(props.mode)} />;
}

export function PersonAvatar(props: { name: string; avatar?: string | null; size?: number }) {
  return (
    <span class="fc-avatar">
      <PeerAvatar name={props.name} avatar={props.avatar} size={props.size ?? 32} />
    </span>
  );
}

export function DeviceAvatar(props: { size?: number; mode?: ConnectionMode | null }) {
  const size = () => props.size ?? 32;
  return (
    <span class="fc-avatar fc-device-avatar" style={{ width: `${size()}px`, height: `${size()}px` }} data-device-avatar="">
      <svg viewBox="0 0 24 24" width={Math.round(size() * 0.55)} height={Math.round(size() * 0.55)} fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true">
        <rect x="3" y="4" width="18" height="12" rx="2" />
        <path d="M8 20h8M12 16v4" stroke-linecap="round" />
      </svg>
      <Show when={props.mode}>{(mode) => <ConnectionDot mode={mode()} />}</Show>
    </span>
  );
}
