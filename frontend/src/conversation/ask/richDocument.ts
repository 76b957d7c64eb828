// The rich document of a form: sections of text, lists, tables, images and drawings around the
// form's fields. Every block has an exact key set; anything else makes the whole document invalid.
import { isSafeSvg } from "./svgCheck";

const MAX_SECTIONS = 256;
const MAX_BLOCKS = 2_048;
const MAX_SPANS = 2_048;
const MAX_TEXT = 32_768;
const MAX_ALT = 1_024;
const MAX_NAME = 128;
const MAX_ROWS = 256;
const MAX_CELLS = 128;
const MAX_IMAGE_SRC = 14 * 1024 * 1024;
const MAX_DOCUMENT_JSON = 48 * 1024 * 1024;

export type SpanStyle = "strong" | "em" | "code";
export interface Span { text: string; style?: SpanStyle }
export type Spans = Span[];

export type DocumentBlock =
  | { kind: "text"; spans: Spans; heading: boolean }
  | { kind: "list"; items: Spans[]; ordered: boolean }
  | { kind: "pre"; text: string }
  | { kind: "table"; rows: Spans[][]; headerRows: number }
  | { kind: "image"; src: string; alt: string }
  | { kind: "svg"; markup: string; alt: string }
  | { kind: "field"; name: string };

export interface DocumentSection { title: Spans; blocks: DocumentBlock[]; fieldset: boolean }
export interface RichDocument { version: 1; sections: DocumentSection[] }

const IMAGE_TYPES = ["png", "jpeg", "gif", "webp", "bmp", "avif", "heic", "heif", "tiff", "x-icon", "vnd.microsoft.icon", "jxl"];
const DATA_URL = new RegExp(`^data:image/(?:${IMAGE_TYPES.map((t) => t.replace(/\./g, "\\.")).join("|")});base64,[A-Za-z0-9+/]*={0,2}$`, "i");

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function hasExactKeys(value: Record<string, unknown>, keys: string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

function validSpans(value: unknown): value is Spans {
  if (!Array.isArray(value) || value.length > MAX_SPANS) return false;
  return value.every((span) => {
    if (!isRecord(span) || typeof span.text !== "string" || span.text.length > MAX_TEXT) return false;
    const keys = Object.keys(span);
    if (span.style === undefined) return keys.length === 1;
    return keys.length === 2 && (span.style === "strong" || span.style === "em" || span.style === "code");
  });
}

/** Whether an image source may be shown: an image data URL, or a web address without credentials. */
export function isAllowedImageSrc(src: unknown): src is string {
  if (typeof src !== "string" || src.length > MAX_IMAGE_SRC) return false;
  if (src.startsWith("data:")) return DATA_URL.test(src);
  try {
    const url = new URL(src);
    return (url.protocol === "http:" || url.protocol === "https:") && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

const altOk = (alt: unknown) => typeof alt === "string" && alt.length <= MAX_ALT;

function validBlock(block: unknown, fieldNames: Set<string>): boolean {
  if (!isRecord(block)) return false;
  switch (block.kind) {
    case "text":
      return hasExactKeys(block, ["kind", "spans", "heading"]) && validSpans(block.spans) && typeof block.heading === "boolean";
    case "list":
      return hasExactKeys(block, ["kind", "items", "ordered"]) && Array.isArray(block.items) && block.items.length <= MAX_SPANS &&
        block.items.every(validSpans) && typeof block.ordered === "boolean";
    case "pre":
      return hasExactKeys(block, ["kind", "text"]) && typeof block.text === "string" && block.text.length <= MAX_TEXT;
    case "table": {
      if (!hasExactKeys(block, ["kind", "rows", "headerRows"]) || !Array.isArray(block.rows) || block.rows.length > MAX_ROWS) return false;
      const rows = block.rows as unknown[];
      if (!rows.every((row) => Array.isArray(row) && row.length <= MAX_CELLS && row.every(validSpans))) return false;
      const header = block.headerRows;
      return Number.isInteger(header) && (header as number) >= 0 && (header as number) <= rows.length;
    }
    case "image":
      // An unusable source does not invalidate the form: the card explains that the image cannot show.
      return hasExactKeys(block, ["kind", "src", "alt"]) && typeof block.src === "string" && altOk(block.alt);
    case "svg":
      return hasExactKeys(block, ["kind", "markup", "alt"]) && typeof block.markup === "string" && altOk(block.alt);
    case "field": {
      if (!hasExactKeys(block, ["kind", "name"]) || typeof block.name !== "string") return false;
      const name = block.name;
      if (name === "" || name.length > MAX_NAME || fieldNames.has(name)) return false;
      fieldNames.add(name);
      return true;
    }
    default:
      return false;
  }
}

/** The document copied through JSON when every rule holds, else null. */
export function validateDocument(value: unknown): RichDocument | null {
  let copy: unknown;
  try {
    const json = JSON.stringify(value);
    if (json === undefined || json.length > MAX_DOCUMENT_JSON) return null;
    copy = JSON.parse(json);
  } catch {
    return null;
  }
  if (!isRecord(copy) || !hasExactKeys(copy, ["version", "sections"]) || copy.version !== 1) return null;
  const sections = copy.sections;
  if (!Array.isArray(sections) || sections.length > MAX_SECTIONS) return null;
  let blocks = 0;
  const fieldNames = new Set<string>();
  for (const section of sections) {
    if (!isRecord(section) || !hasExactKeys(section, ["title", "blocks", "fieldset"])) return null;
    if (!validSpans(section.title) || typeof section.fieldset !== "boolean" || !Array.isArray(section.blocks)) return null;
    blocks += section.blocks.length;
    if (blocks > MAX_BLOCKS) return null;
    if (!section.blocks.every((block) => validBlock(block, fieldNames))) return null;
  }
  return copy as unknown as RichDocument;
}

export { isSafeSvg };
