// The next word of a ghost for Alt+→: a segmenter's word (two when both are CJK characters) with
// the punctuation before it and one run of blanks after it; without a segmenter, the first run
// up to white space or punctuation, and at most four CJK characters.

const CJK = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u{20000}-\u{2ffff}]/u;
const isCjkChar = (text: string) => [...text].length === 1 && CJK.test(text);

type Segmenter = { segment(text: string): Iterable<{ segment: string; isWordLike?: boolean }> };

function segmenter(): Segmenter | null {
  const Intl_ = Intl as unknown as { Segmenter?: new (locale?: string, options?: { granularity: string }) => Segmenter };
  return Intl_.Segmenter ? new Intl_.Segmenter(undefined, { granularity: "word" }) : null;
}

export function nextGhostWord(ghost: string, words: Segmenter | null = segmenter()): string {
  if (!ghost) return "";
  if (words) {
    const segments = [...words.segment(ghost)];
    let index = 0;
    let taken = "";
    while (index < segments.length && !segments[index]!.isWordLike) taken += segments[index++]!.segment;
    if (index < segments.length) {
      const word = segments[index++]!;
      taken += word.segment;
      const next = segments[index];
      if (isCjkChar(word.segment) && next?.isWordLike && isCjkChar(next.segment)) {
        taken += next.segment;
        index += 1;
      }
      const blank = segments[index];
      if (blank && /^\s+$/.test(blank.segment)) taken += blank.segment;
    }
    return taken || [...ghost][0]!;
  }
  const match = /^\s*[^\s\p{P}]*/u.exec(ghost);
  let taken = match ? match[0] : "";
  const leading = /^\s*/.exec(taken)![0];
  const body = [...taken.slice(leading.length)];
  if (body.length >= 5 && body.slice(0, 5).every(isCjkChar)) taken = leading + body.slice(0, 4).join("");
  return taken.trim() ? taken : [...ghost][0]!;
}
