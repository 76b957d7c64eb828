// Mentions in group texts and the composer's mention picker. A mention is an at sign where a
// name can begin (the start, white space, an opening bracket or Chinese punctuation before it)
// followed by a name of 1 to 64 characters; the picker inserts names without spaces so that what
// it writes parses back as the same mention.
import type { GroupMember } from "./groupRecords";
import { isOwnHumanMember } from "./groupsController";
import { memberTypeLabel } from "./groupTexts";

const MENTION_ALL_WORDS = ["all", "所有人", "全体成员", "全体"];
const PICKER_ALL_WORDS = ["all", "所有人", "全体"];
export const MENTION_ALL = "All";
const MAX_NAME = 64;
const MAX_QUERY = 32;

// Before the at sign: white space (the ideographic space included), opening brackets, Chinese punctuation.
const LEAD = String.raw`\s\u3000(\[{（【「『《〈〔［｛，。、！？；：…—～·`;
// A name stops at white space, another at sign, or punctuation (joiners "_" and "-" stay in names).
const NAME_CHAR = String.raw`(?:(?![_-])[\s@＠\p{P}])`;
const MENTION = new RegExp(`(?:^|(?<=[${LEAD}]))[@＠]((?:(?!${NAME_CHAR}).){1,${MAX_NAME}})(?!(?!${NAME_CHAR}).)`, "gu");
const PICKER_TRIGGER = new RegExp(`(?:^|\\s)[@＠](\\S{0,${MAX_QUERY}})$`, "u");

/** The names mentioned in a text, in order, duplicates (ignoring case) dropped. */
export function parseMentions(text: string): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const match of text.matchAll(MENTION)) {
    const name = match[1]!;
    const key = name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    names.push(name);
  }
  return names;
}

/** Whether a mention names everyone: "all", "所有人", "全体成员" or "全体", ignoring case and leading at signs. */
export function isMentionAll(mention: string): boolean {
  return MENTION_ALL_WORDS.includes(mention.replace(/^[@＠]+/u, "").toLowerCase());
}

/** Everyone a message to the whole group addresses: the active members but the user's own human member. */
export function allTargets(members: readonly GroupMember[], account: string | null): string[] {
  return members.filter((member) => member.status === "active" && !isOwnHumanMember(member, account)).map((member) => member.memberId);
}

/** The mentions and target members a message carries: a mention-all becomes "All" first and targets everyone. */
export function mentionsAndTargets(text: string, members: readonly GroupMember[], account: string | null, picked: readonly string[]) {
  const parsed = parseMentions(text);
  const everyone = parsed.some(isMentionAll);
  const mentions = everyone ? [MENTION_ALL, ...parsed.filter((mention) => !isMentionAll(mention))] : parsed;
  const targets = new Set(everyone ? allTargets(members, account) : []);
  for (const id of picked) targets.add(id);
  return { mentions, targetMemberIds: [...targets] };
}

export type MentionChoice = { kind: "all" } | { kind: "member"; member: GroupMember };

/** The query of an open picker: the characters after an at sign that ends the text before the caret. */
export function mentionQuery(beforeCaret: string): string | null {
  const match = PICKER_TRIGGER.exec(beforeCaret);
  return match ? match[1]! : null;
}

const withoutSpaces = (name: string) => name.replace(/\s+/gu, "");

/** The picker's entries for a query: "all" first when the query fits it, then the matching members. */
export function mentionChoices(query: string, members: readonly GroupMember[], account: string | null): MentionChoice[] {
  const needle = query.toLowerCase();
  const fits = (value: string) => value.toLowerCase().includes(needle);
  const choices: MentionChoice[] = PICKER_ALL_WORDS.some(fits) ? [{ kind: "all" }] : [];
  for (const member of members) {
    if (isOwnHumanMember(member, account)) continue;
    if (fits(member.displayName) || fits(withoutSpaces(member.displayName)) || fits(memberTypeLabel(member.memberType))) {
      choices.push({ kind: "member", member });
    }
  }
  return choices;
}

/**
 * The draft after picking: the at sign and query before the caret replaced by "@All " or "@" +
 * the name without spaces + " ", the caret after it, and the member ids the pick targets.
 */
export function insertMention(draft: string, caret: number, choice: MentionChoice, members: readonly GroupMember[], account: string | null) {
  const before = draft.slice(0, caret);
  const query = mentionQuery(before) ?? "";
  const start = before.length - query.length - 1;
  const inserted = choice.kind === "all" ? `@${MENTION_ALL} ` : `@${withoutSpaces(choice.member.displayName)} `;
  const head = start >= 0 && /[@＠]/u.test(before[start] ?? "") ? before.slice(0, start) : before;
  return {
    text: head + inserted + draft.slice(caret),
    caret: head.length + inserted.length,
    targets: choice.kind === "all" ? allTargets(members, account) : [choice.member.memberId],
  };
}
