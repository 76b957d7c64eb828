// A small glyph for an identity (see identityMark.ts), drawn in the current text colour.
import { Match, Switch, type JSX } from "solid-js";
import { identityShape } from "./identityMark";

export interface IdentityMarkProps {
  identity: string;
  /** Edge length in px (default 10). */
  size?: number;
  class?: string;
  title?: string;
}

export function IdentityMark(props: IdentityMarkProps): JSX.Element {
  const shape = () => identityShape(props.identity);
  const size = () => props.size ?? 10;
  return (
    <svg
      class={`tovu-identity-mark inline-block shrink-0 ${props.class ?? ""}`}
      width={size()}
      height={size()}
      viewBox="0 0 12 12"
      fill="currentColor"
      stroke="currentColor"
      data-identity-shape={shape()}
      role={props.title ? "img" : undefined}
      aria-hidden={props.title ? undefined : "true"}
    >
      {props.title ? <title>{props.title}</title> : null}
      <Switch>
        <Match when={shape() === "circle"}><circle cx="6" cy="6" r="4.5" stroke="none" /></Match>
        <Match when={shape() === "diamond"}><path d="M6 0.8 11.2 6 6 11.2 0.8 6Z" stroke="none" /></Match>
        <Match when={shape() === "triangle"}><path d="M6 1 11.2 10.5H0.8Z" stroke="none" /></Match>
        <Match when={shape() === "square"}><rect x="1.8" y="1.8" width="8.4" height="8.4" rx="1" stroke="none" /></Match>
        <Match when={shape() === "ring"}><circle cx="6" cy="6" r="3.8" fill="none" stroke-width="2" /></Match>
        <Match when={shape() === "petals"}>
          <g stroke="none">
            <ellipse cx="6" cy="3.2" rx="1.9" ry="2.6" />
            <ellipse cx="6" cy="8.8" rx="1.9" ry="2.6" />
            <ellipse cx="3.2" cy="6" rx="2.6" ry="1.9" />
            <ellipse cx="8.8" cy="6" rx="2.6" ry="1.9" />
          </g>
        </Match>
      </Switch>
    </svg>
  );
}
