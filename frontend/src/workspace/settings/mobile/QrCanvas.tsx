// A QR code drawn with the qrcode library: onto a canvas, or as an image with an alternative text.
// A drawing that fails is reported, so the caller can say so or hide the code.
import QRCode from "qrcode";
import { createEffect, createSignal, Show, type JSX } from "solid-js";

export interface QrLook {
  size: number;
  margin: number;
  dark?: string;
  light?: string;
}

const qrOptions = (look: QrLook) => ({ width: look.size, margin: look.margin, color: { dark: look.dark ?? "#000000", light: look.light ?? "#FFFFFF" } });

export function QrCanvas(props: { text: string; look: QrLook; onFailure?: (failed: boolean) => void; attrs?: Record<string, string> }): JSX.Element {
  let canvas: HTMLCanvasElement | undefined;
  createEffect(() => {
    const text = props.text;
    const look = props.look;
    if (!canvas) return;
    QRCode.toCanvas(canvas, text, qrOptions(look))
      .then(() => props.onFailure?.(false))
      .catch(() => props.onFailure?.(true));
  });
  return <canvas ref={canvas} width={props.look.size} height={props.look.size} style={{ width: `${props.look.size}px`, height: `${props.look.size}px` }} {...props.attrs} />;
}

export function QrImage(props: { text: string; look: QrLook; alt: string; attrs?: Record<string, string> }): JSX.Element {
  const [source, setSource] = createSignal<string | null>(null);
  createEffect(() => {
    const text = props.text;
    setSource(null);
    QRCode.toDataURL(text, qrOptions(props.look))
      .then((url) => props.text === text && setSource(url))
      .catch(() => setSource(null));
  });
  return (
    <Show when={source()}>
      <img src={source()!} alt={props.alt} width={props.look.size} height={props.look.size} {...props.attrs} />
    </Show>
  );
}
