// A market text with the search query marked. Built from text nodes only: names and descriptions
// come from other people, and markup in them must never run in this window.
import { For, type JSX } from "solid-js";
import { highlightParts } from "./pageRules";

export function Highlighted(props: { text: string; query: string }): JSX.Element {
  return (
    <For each={highlightParts(props.text, props.query)}>
      {(part) => (part.hit ? <mark class="rounded-sm bg-accent/25 text-fg">{part.text}</mark> : part.text)}
    </For>
  );
}
