// Incremental block parsing of a growing Markdown text. While a reply streams only the text
// from the last stable token on is lexed again, and blocks whose key and raw text did not change
// are handed back as the same objects, so their DOM stays as it is.
import type { Token, TokensList } from "marked";
import { lexMarkdown, renderToken } from "./renderer";

export interface CodeBlockContent {
  lang: string;
  code: string;
  closed: boolean;
}

export interface RenderedBlock {
  key: string;
  raw: string;
  html: string;
  code?: CodeBlockContent;
}

export interface BlockParser {
  push(text: string): RenderedBlock[];
  /** Characters lexed by the last push. */
  readonly lastLexed: number;
}

// The opening fence is taken whole ("````" is not closed by "```").
const CLOSED_FENCE = /^( {0,3})(`{3,}(?!`)|~{3,}(?!~))[\s\S]*\n?\s*\2[ \t]*$/;

/** Whether a fenced code block's raw text ends with its closing fence. */
export function isClosedFence(raw: string): boolean {
  return CLOSED_FENCE.test(raw.trimEnd());
}

interface LexState {
  source: string;
  stable: Token[];
  stableLen: number;
  broken: boolean;
  /** The tokens after the stable ones (the last block and what follows it). */
  tail: Token[];
}

const emptyState = (): LexState => ({ source: "", stable: [], stableLen: 0, broken: false, tail: [] });

const OPEN_FENCE = /^(`{3,}|~{3,})[^\n]*\n/;
const FENCE_LINE = /^ {0,3}(?:`{3,}|~{3,})/m;

/**
 * A still-open fenced block that only grows: its token follows from the appended text without
 * lexing the block again (what the lexer would give, for a fence at the margin that nothing in
 * the new text can close). Null when the block must be lexed.
 */
function grownOpenFence(tail: Token[], appended: string): Token | null {
  const [token] = tail;
  if (tail.length !== 1 || token?.type !== "code" || appended.includes("\r")) return null;
  if (!OPEN_FENCE.test(token.raw) || isClosedFence(token.raw)) return null;
  const lastLine = token.raw.slice(token.raw.lastIndexOf("\n") + 1);
  if (FENCE_LINE.test(lastLine + appended)) return null;
  const raw = token.raw + appended;
  const rest = raw.slice(raw.indexOf("\n") + 1);
  let text = rest.endsWith("\n") ? rest.slice(0, -1) : rest;
  if (rest !== "" && (text === "" || text.endsWith("\n"))) text += "\n";
  if (rest === "") text = "";
  return { ...token, raw, text } as Token;
}

export function createBlockParser(): BlockParser {
  let state = emptyState();
  // Blocks of the stable tokens' non-space ones, and how many stable tokens they cover: the
  // stable part only grows while the text does, so its blocks are kept rather than rebuilt.
  let stableBlocks: RenderedBlock[] = [];
  let stableCovered = 0;
  let previous: RenderedBlock[] = [];
  let links: TokensList["links"] = {};
  let lastLexed = 0;

  function forgetStable(): void {
    state.stable = [];
    state.stableLen = 0;
    stableBlocks = [];
    stableCovered = 0;
  }

  /** Lexes what changed; extends the stable tokens in place and answers the tokens after them. */
  function lex(text: string): Token[] {
    const incremental = !state.broken && state.stableLen <= text.length && text.startsWith(state.source);
    const grown = incremental ? grownOpenFence(state.tail, text.slice(state.source.length)) : null;
    if (grown) {
      lastLexed = text.length - state.source.length;
      state.source = text;
      state.tail = [grown];
      return state.tail;
    }
    if (!incremental) forgetStable();
    const from = state.stableLen;
    const lexed = lexMarkdown(text.slice(from));
    lastLexed = text.length - from;
    links = incremental ? { ...links, ...lexed.links } : lexed.links;

    // The stable tokens were checked when they were lexed; only the new ones are.
    let covered = from;
    let trusted = true;
    for (const token of lexed) {
      if (typeof token.raw !== "string" || token.raw === "") trusted = false;
      covered += token.raw?.length ?? 0;
    }
    let lastSolid = lexed.length - 1;
    while (lastSolid >= 0 && lexed[lastSolid]!.type === "space") lastSolid--;
    // Untrusted, or no block at all in the new text: use it, but lex everything next time.
    if (!trusted || covered !== text.length || lastSolid < 0) {
      state = { ...state, source: text, broken: true, tail: [] };
      return [...lexed];
    }
    for (let index = 0; index < lastSolid; index++) {
      state.stable.push(lexed[index]!);
      state.stableLen += lexed[index]!.raw.length;
    }
    state.source = text;
    state.broken = false;
    state.tail = lexed.slice(lastSolid);
    return state.tail;
  }

  function toBlock(token: Token, index: number): RenderedBlock {
    // Keys are positions, so the previous block of this key is the previous block at `index`.
    const reused = previous[index];
    if (reused && reused.raw === token.raw) return reused;
    const key = `b_${index}`;
    if (token.type === "code") {
      const lang = ((token as { lang?: string }).lang ?? "").trim().toLowerCase();
      return { key, raw: token.raw, html: "", code: { lang, code: (token as { text: string }).text, closed: isClosedFence(token.raw) } };
    }
    return { key, raw: token.raw, html: renderToken(token, links) };
  }

  return {
    push(text) {
      if (text === "") {
        state = emptyState();
        forgetStable();
        previous = [];
        links = {};
        lastLexed = 0;
        return [];
      }
      const tail = lex(text);
      for (; stableCovered < state.stable.length; stableCovered++) {
        const token = state.stable[stableCovered]!;
        if (token.type !== "space") stableBlocks.push(toBlock(token, stableBlocks.length));
      }
      const blocks = stableBlocks.slice();
      for (const token of tail) {
        if (token.type !== "space") blocks.push(toBlock(token, blocks.length));
      }
      if (state.broken) forgetStable();
      previous = blocks;
      return blocks;
    },
    get lastLexed() {
      return lastLexed;
    },
  };
}
