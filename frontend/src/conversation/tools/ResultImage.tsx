// An image a tool returned: shown at most 420 × 280 px, a click widens it to the card's width.
// Data URLs show at once; an image given by a web address loads only when the user asks (the
// address could carry data out of the conversation).
import { createSignal, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { RemoteImage } from "../markdown/RemoteImage";
import { isDataUrl } from "./structured";
import "./tools.css";

export function ResultImage(props: { src: string }): JSX.Element {
  const [wide, setWide] = createSignal(false);
  const toggle = () => setWide((value) => !value);
  return (
    <div class="tovu-result-image" classList={{ "tovu-wide": wide() }} title={translate("session.tool.clickToEnlarge")} data-result-image={isDataUrl(props.src) ? "data" : "remote"}>
      <Show when={isDataUrl(props.src)} fallback={<RemoteImage url={props.src} onOpen={toggle} />}>
        <img src={props.src} alt="" onClick={toggle} />
      </Show>
    </div>
  );
}
