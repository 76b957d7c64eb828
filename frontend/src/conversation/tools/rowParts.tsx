// Small pieces the special tool rows share: a toggle line with a chevron.
import type { JSX } from "solid-js";
import ChevronRight from "lucide-solid/icons/chevron-right";

export function Chevron(props: { open: boolean }): JSX.Element {
  return <ChevronRight size={14} class="shrink-0 text-muted transition-transform" classList={{ "rotate-90": props.open }} />;
}

export const formatTokens = (value: number): string => (value >= 1000 ? `${(value / 1000).toFixed(1)}k` : String(Math.round(value)));
