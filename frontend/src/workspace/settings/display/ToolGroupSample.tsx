// A sample tool group drawn in one of the four display styles, for the style cards. A plain
// picture of a finished group: four calls (two reads, a search, an edit, a command) with the
// file statistics and the tail that every style keeps.
import FileText from "lucide-solid/icons/file-text";
import Pencil from "lucide-solid/icons/pencil";
import Search from "lucide-solid/icons/search";
import Terminal from "lucide-solid/icons/terminal";
import Wrench from "lucide-solid/icons/wrench";
import { For, Match, Switch as Choose, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { translate } from "../../../foundation/i18n/translate";
import type { ToolGroupStyle } from "./displayModel";

type Icon = typeof FileText;
const CALLS: readonly Icon[] = [FileText, FileText, Search, Pencil, Terminal];
const GROUPED: ReadonlyArray<[Icon, number]> = [
  [FileText, 2],
  [Search, 1],
  [Pencil, 1],
  [Terminal, 1],
];

function IconChip(props: { icon: Icon; count?: number }): JSX.Element {
  return (
    <span class="relative inline-flex h-5 w-5 items-center justify-center rounded bg-panel-2 text-muted">
      <Dynamic component={props.icon} size={12} aria-hidden="true" />
      {props.count && props.count > 1 ? (
        <span class="absolute -right-1.5 -top-1.5 min-w-[14px] rounded-full bg-accent px-0.5 text-center text-[9px] leading-[14px] text-accent-fg">{props.count}</span>
      ) : null}
    </span>
  );
}

export function ToolGroupSample(props: { style: ToolGroupStyle }): JSX.Element {
  return (
    <div class="flex h-9 items-center gap-2 rounded-md border border-panel-3 bg-canvas px-2.5 text-xs text-fg" data-tool-group-sample={props.style}>
      <div class="flex min-w-0 flex-1 items-center gap-1.5 overflow-hidden py-1.5 pr-1.5">
        <Choose>
          <Match when={props.style === "count"}>
            <Wrench size={12} class="shrink-0 text-muted" aria-hidden="true" />
            <span class="truncate">{translate("settings.display.sampleCount", { count: CALLS.length })}</span>
          </Match>
          <Match when={props.style === "icons"}>
            <For each={CALLS}>{(icon) => <IconChip icon={icon} />}</For>
          </Match>
          <Match when={props.style === "grouped"}>
            <For each={GROUPED}>{([icon, count]) => <IconChip icon={icon} count={count} />}</For>
          </Match>
          <Match when={props.style === "recent"}>
            <Terminal size={12} class="shrink-0 text-muted" aria-hidden="true" />
            <span class="truncate">{translate("settings.display.sampleRecent")}</span>
          </Match>
        </Choose>
      </div>
      <span class="shrink-0 font-mono text-[11px]">
        <span class="text-success">+12</span> <span class="text-danger">−3</span>
      </span>
      <span class="shrink-0 text-[11px] text-muted">{translate("settings.display.sampleTail")}</span>
    </div>
  );
}
