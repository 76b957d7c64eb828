// Mentions in a prompt's Markdown: app mentions are links to "zuvi-app://<app id>", friend
// mentions links whose text is "@<label>" to "zuvi-friend://<account>[/<device>[/<workspace>]]".
import { appLinksSeam } from "../../seams/appSeams";
import { codeRanges, inRanges } from "./codeRanges";
import { friendTarget, friendTargetPath, type FriendTarget } from "./friendTarget";

export interface PromptMention {
  id: string;
  name: string;
  href: string;
  start: number;
  end: number;
  target?: FriendTarget;
}

export const APP_SCHEME = "zuvi-app://";
export const FRIEND_SCHEME = "zuvi-friend://";

const escapeLinkText = (text: string) => text.replace(/[\\[\]]/g, (char) => `\\${char}`);
const unescapeLinkText = (text: string) => text.replace(/\\([\\[\]])/g, "$1");

export function writeAppMention(name: string, appId: string): string {
  return `[${escapeLinkText(name).replace(/[\r\n]/g, " ")}](${APP_SCHEME}${appId})`;
}

/** The friend mention's markup; throws when the target or label is invalid. */
export function writeFriendMention(target: FriendTarget): string {
  const checked = friendTarget(target);
  return `[@${escapeLinkText(checked.label)}](${FRIEND_SCHEME}${friendTargetPath(checked)})`;
}

const LINK = /\[((?:\\[\s\S]|[^\\[\]])*)\]\(([^()\s]*)\)/g;

function backslashesBefore(text: string, index: number): number {
  let count = 0;
  while (index - count - 1 >= 0 && text[index - count - 1] === "\\") count += 1;
  return count;
}

function friendMention(value: string, start: number, end: number, text: string, href: string): PromptMention | null {
  if (!text.startsWith("@")) return null;
  if (backslashesBefore(value, start) % 2 === 1 || value[start - 1] === "!") return null;
  const segments = href.slice(FRIEND_SCHEME.length).split("/");
  if (segments.length > 3) return null;
  const label = unescapeLinkText(text.slice(1));
  let target: FriendTarget;
  try {
    target = friendTarget({ accountId: segments[0], deviceId: segments[1], workspaceId: segments[2], label });
  } catch {
    return null;
  }
  // Only a link that prints back exactly counts: anything looser could smuggle another target.
  if (writeFriendMention(target) !== value.slice(start, end)) return null;
  const path = friendTargetPath(target);
  return { id: `friend:${path}`, name: `@${label}`, href, start, end, target };
}

/** The mentions in a value, in order; links inside code are never mentions. */
export function parseMentions(value: string): PromptMention[] {
  if (!value.includes("](")) return [];
  const code = codeRanges(value);
  const mentions: PromptMention[] = [];
  for (const match of value.matchAll(LINK)) {
    const start = match.index;
    const end = start + match[0].length;
    if (inRanges(code, start)) continue;
    const [, text = "", href = ""] = match;
    if (href.startsWith(APP_SCHEME)) {
      const link = appLinksSeam.get().parseAppLink(href);
      if (!link) continue;
      mentions.push({ id: link.appId, name: unescapeLinkText(text), href: link.href, start, end });
    } else if (href.startsWith(FRIEND_SCHEME)) {
      const mention = friendMention(value, start, end, text, href);
      if (mention) mentions.push(mention);
    }
  }
  return mentions;
}
