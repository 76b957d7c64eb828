// The text the user sees for a Markdown value (each mention shown as its name) and the mapping of
// positions and edits between the two.
import { parseMentions, type PromptMention } from "./mentionMarkup";

export type Bias = "start" | "end";

export interface DisplayMention extends PromptMention {
  displayStart: number;
  displayEnd: number;
}

export interface MentionDisplayMap {
  value: string;
  display: string;
  mentions: DisplayMention[];
  toRaw(position: number, bias?: Bias): number;
  toDisplay(position: number, bias?: Bias): number;
}

export function mentionDisplayMap(value: string, parsed: PromptMention[] = parseMentions(value)): MentionDisplayMap {
  let display = "";
  let cursor = 0;
  const mentions: DisplayMention[] = [];
  for (const mention of parsed) {
    display += value.slice(cursor, mention.start);
    const displayStart = display.length;
    display += mention.name;
    mentions.push({ ...mention, displayStart, displayEnd: display.length });
    cursor = mention.end;
  }
  display += value.slice(cursor);
  const translate = (position: number, bias: Bias, from: "display" | "raw") => {
    let shift = 0;
    for (const mention of mentions) {
      const [start, end] = from === "display" ? [mention.displayStart, mention.displayEnd] : [mention.start, mention.end];
      const [toStart, toEnd] = from === "display" ? [mention.start, mention.end] : [mention.displayStart, mention.displayEnd];
      if (position <= start) break;
      if (position < end) return bias === "start" ? toStart : toEnd;
      shift = toEnd - end;
    }
    return position + shift;
  };
  return {
    value,
    display,
    mentions,
    toRaw: (position, bias = "end") => translate(position, bias, "display"),
    toDisplay: (position, bias = "end") => translate(position, bias, "raw"),
  };
}

/** The value after the display text changed from `map.display` to `nextDisplay`: text typed or
 * removed outside mentions lands in the value as is, a mention touched by the edit turns into
 * its plain name. */
export function mergeDisplayEdit(map: MentionDisplayMap, nextDisplay: string): string {
  const old = map.display;
  if (nextDisplay === old) return map.value;
  let prefix = 0;
  const limit = Math.min(old.length, nextDisplay.length);
  while (prefix < limit && old[prefix] === nextDisplay[prefix]) prefix += 1;
  let suffix = 0;
  while (suffix < limit - prefix && old[old.length - 1 - suffix] === nextDisplay[nextDisplay.length - 1 - suffix]) suffix += 1;
  const changedStart = prefix;
  const changedEnd = old.length - suffix;
  let start = changedStart;
  let end = changedEnd;
  for (const mention of map.mentions) {
    const overlaps = changedStart < changedEnd
      ? mention.displayStart < changedEnd && mention.displayEnd > changedStart
      : mention.displayStart < changedStart && changedStart < mention.displayEnd;
    if (!overlaps) continue;
    start = Math.min(start, mention.displayStart);
    end = Math.max(end, mention.displayEnd);
  }
  const replacement = old.slice(start, changedStart) + nextDisplay.slice(changedStart, nextDisplay.length - suffix) + old.slice(changedEnd, end);
  return map.value.slice(0, map.toRaw(start, "start")) + replacement + map.value.slice(map.toRaw(end, "end"));
}
