// The slash popup: the entries for the text before the caret, chosen on pointer press (the
// field keeps focus), Enter or Tab.
import FileText from "lucide-solid/icons/file-text";
import Terminal from "lucide-solid/icons/terminal";
import Zap from "lucide-solid/icons/zap";
import { createMemo, For, Show, type Accessor, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { buildSlashEntries, filterSlashEntries, slashQueryAt, templateList, type EngineCommand, type SlashEntry, type SlashScope } from "./slashEntries";
import { useUserTemplates } from "./userTemplates";

export const HOME_SLASH_ROWS = 10;

/** The filtered entries for the field's text and caret, or null when no slash query is typed. */
export function useSlashEntries(scope: SlashScope, commands: Accessor<EngineCommand[]>, text: Accessor<string>, caret: Accessor<number>): Accessor<SlashEntry[] | null> {
  const templates = useUserTemplates();
  const all = createMemo(() => buildSlashEntries(scope, templateList(templates()), commands()));
  return createMemo(() => {
    const query = slashQueryAt(text(), caret());
    return query === null ? null : filterSlashEntries(all(), query);
  });
}

function rowText(entry: SlashEntry): { name: string; detail: string } {
  switch (entry.kind) {
    case "template":
      return { name: `/${entry.name}`, detail: entry.title };
    case "action":
      return { name: `/${entry.name}`, detail: translate(`slash.action.${entry.id}.title`) };
    case "command":
      return { name: `/${entry.name}`, detail: entry.description };
    case "more":
      return { name: translate("toolkit.more", { count: entry.count }), detail: "" };
  }
}

export function SlashPopup(props: { entries: SlashEntry[]; highlight: number; onHighlight(index: number): void; onChoose(entry: SlashEntry): void }): JSX.Element {
  return (
    <Show when={props.entries.length > 0}>
      <div class="tovu-mention-popup" role="listbox" data-testid="slash-popup">
        <For each={props.entries}>
          {(entry, index) => {
            const text = rowText(entry);
            return (
              <div
                role="option"
                aria-selected={index() === props.highlight}
                data-slash-kind={entry.kind}
                onMouseEnter={() => props.onHighlight(index())}
                onMouseDown={(event) => (event.preventDefault(), props.onChoose(entry))}
              >
                {entry.kind === "template" ? <FileText size={14} /> : entry.kind === "action" ? <Zap size={14} /> : <Terminal size={14} />}
                <span class="font-mono">{text.name}</span>
                <span class="tovu-mention-detail truncate">{text.detail}</span>
              </div>
            );
          }}
        </For>
      </div>
    </Show>
  );
}
