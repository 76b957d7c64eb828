// The icon of a row's tool by its name: the tool cards' icons, plus the brain for thinking steps
// (which a group row counts beside the tools).
import type { JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import Brain from "lucide-solid/icons/brain";
import { toolIconOf } from "../tools/ToolIcon";

type Icon = (props: { class?: string; "aria-hidden"?: "true" }) => JSX.Element;

export function toolIconFor(name: string | undefined): Icon {
  return name === "thinking" ? Brain : toolIconOf(name);
}

export function ToolIcon(props: { name: string | undefined; class?: string }): JSX.Element {
  return <Dynamic component={toolIconFor(props.name)} class={props.class} aria-hidden="true" />;
}
