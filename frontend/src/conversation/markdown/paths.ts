// Finding file paths in message text: the forms a model writes when it names a file (URLs of
// files, drive, UNC and home paths, absolute and relative paths), with an optional line suffix.

export interface DetectedPath {
  path: string;
  line?: number;
  /** Characters of the source the path (and its line suffix) covers. */
  length: number;
}

// Characters that end a path: white space, quotes, angle brackets, backticks, pipes and CJK
// punctuation.
const STOP = "\\s<>\"'`|，。；：！？、…「」『』【】《》〈〉“”‘’";
const SEG = "[\\p{L}\\p{N}_@+.~\\-]";
const EXT = "\\.[A-Za-z0-9]{1,10}";
const AFTER_EXT = "(?![\\p{L}\\p{N}_@+~\\-\\\\/])";

// Tried in order; the first that matches at the position wins.
const FORMS: RegExp[] = [
  new RegExp(`file://[^${STOP}]*`, "uy"),
  new RegExp(`[A-Za-z]:[\\\\/][^${STOP}]*`, "uy"),
  new RegExp(`\\\\\\\\[^${STOP}]+`, "uy"),
  new RegExp(`~[\\\\/][^${STOP}]*`, "uy"),
  new RegExp(`/${SEG}+/${SEG}+(?:/${SEG}+)+/?(?!${SEG})`, "uy"),
  new RegExp(`/${SEG}+(?:/${SEG}+)+/`, "uy"),
  new RegExp(`/(?:${SEG}+/)*${SEG}*${EXT}${AFTER_EXT}`, "uy"),
  new RegExp(`${SEG}+(?:[\\\\/]${SEG}+)*[\\\\/]${SEG}*${EXT}${AFTER_EXT}`, "uy"),
];

const TRAILING_CUT = /[\s.,;:!?，。；：！？、…)\]}>'"”’]+$/u;
const LINE_AT_END = /:(\d{1,7})(?::\d{1,7}|-\d{1,7})?$/;
const LINE_AFTER = /:(\d{1,7})(?::\d{1,7}|-\d{1,7})?(?![\d:/\w-])/y;
const NOT_BEFORE_PATH = /[\p{L}\p{N}_:./-]/u;

/** The path at `index` of `text` (ignoring what precedes it), or null. */
export function detectPathAt(text: string, index = 0): DetectedPath | null {
  let match: string | null = null;
  for (const form of FORMS) {
    form.lastIndex = index;
    const found = form.exec(text);
    if (found && found[0]) {
      match = found[0];
      break;
    }
  }
  if (!match) return null;
  let path = match;
  const cut = TRAILING_CUT.exec(path);
  if (cut) path = path.slice(0, cut.index);
  let line: number | undefined;
  let length = path.length;
  const lineAtEnd = LINE_AT_END.exec(path);
  if (lineAtEnd && /[\\/]/.test(path.slice(0, lineAtEnd.index))) {
    line = Number(lineAtEnd[1]);
    path = path.slice(0, lineAtEnd.index);
  } else if (!cut) {
    LINE_AFTER.lastIndex = index + length;
    const after = LINE_AFTER.exec(text);
    if (after && /[\\/]/.test(path)) {
      line = Number(after[1]);
      length += after[0].length;
    }
  }
  if (path.length < 4 || !/[\\/]/.test(path)) return null;
  return line === undefined ? { path, length } : { path, line, length };
}

/** Whether a path link may start after this character (undefined: the start of the text). */
export function mayStartPathAfter(previous: string | undefined): boolean {
  return previous === undefined || previous === "" || !NOT_BEFORE_PATH.test(previous);
}

/** The path that makes up the whole text (a code span's content), or null. */
export function wholeTextPath(text: string): DetectedPath | null {
  const found = detectPathAt(text, 0);
  return found && found.length === text.length ? found : null;
}

const START_CHARS = /[\p{L}\p{N}_@+.~\-/\\]/u;

/** The first index of `text` where a path link starts, or -1. `before` is the character before
 * the text, when known. */
export function findPathStart(text: string, before?: string): number {
  for (let index = 0; index < text.length; index++) {
    const char = text[index]!;
    if (!START_CHARS.test(char)) continue;
    const previous = index === 0 ? before : text[index - 1];
    if (!mayStartPathAfter(previous)) continue;
    if (detectPathAt(text, index)) return index;
  }
  return -1;
}
