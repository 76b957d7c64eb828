// The text of a .pptx file's slides, read with a small ZIP reader of our own. A presentation
// comes from a friend, so nothing here trusts its sizes: each entry inflates at most to the size
// its directory declares and all of them together to 16 MiB; beyond that the user saves the file
// and opens it elsewhere ("…preview_too_large").
import { previewTooLarge as tooLarge, readAtMost } from "./boundedBytes";
import { fileError } from "./hashFile";

export interface Slide {
  number: number;
  title: string;
  paragraphs: string[];
}

const END_RECORD = 0x06054b50;
const CENTRAL_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const END_RECORD_BYTES = 22;
const END_SEARCH_BYTES = 65_557;
/** The most any preview reads or inflates into memory. */
export const PREVIEW_BYTES_CAP = 16 * 1024 * 1024;
const SLIDE_NAME = /^ppt\/slides\/slide([0-9]+)\.xml$/i;

const broken = () => fileError("friend_attachment_preview_invalid");

interface Entry {
  number: number;
  method: number;
  compressedSize: number;
  size: number;
  offset: number;
}

function findEndRecord(view: DataView): number {
  const last = view.byteLength - END_RECORD_BYTES;
  const stop = Math.max(0, view.byteLength - END_SEARCH_BYTES);
  for (let at = last; at >= stop; at -= 1) if (view.getUint32(at, true) === END_RECORD) return at;
  throw broken();
}

function slideEntries(bytes: Uint8Array): Entry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndRecord(view);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries: Entry[] = [];
  const decoder = new TextDecoder();
  for (let index = 0; index < count; index += 1) {
    if (at + 46 > bytes.byteLength || view.getUint32(at, true) !== CENTRAL_ENTRY) throw broken();
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    if (at + 46 + nameLength > bytes.byteLength) throw broken();
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const match = SLIDE_NAME.exec(name);
    if (match) {
      entries.push({
        number: Number(match[1]),
        method: view.getUint16(at + 10, true),
        compressedSize: view.getUint32(at + 20, true),
        size: view.getUint32(at + 24, true),
        offset: view.getUint32(at + 42, true),
      });
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries.sort((a, b) => a.number - b.number);
}

/** Inflates raw-deflate data, refusing to produce more than `limit` bytes. */
function inflateAtMost(data: Uint8Array, limit: number): Promise<Uint8Array> {
  return readAtMost(new Blob([data as BlobPart]).stream().pipeThrough(new DecompressionStream("deflate-raw")), limit);
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (whole, name: string) => {
    if (name.startsWith("#x")) return safeCodePoint(parseInt(name.slice(2), 16), whole);
    if (name.startsWith("#")) return safeCodePoint(parseInt(name.slice(1), 10), whole);
    return ENTITIES[name] ?? whole;
  });
}

function safeCodePoint(code: number, fallback: string): string {
  return Number.isInteger(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : fallback;
}

/** The non-empty paragraphs (a:p) of a slide, each its text runs (a:t) joined. */
export function slideParagraphs(xml: string): string[] {
  const paragraphs: string[] = [];
  for (const [, inner] of xml.matchAll(/<a:p(?:\s[^>]*)?>([\s\S]*?)<\/a:p>/g)) {
    const runs = [...inner!.matchAll(/<a:t(?:\s[^>]*)?>([\s\S]*?)<\/a:t>/g)].map(([, text]) => decodeEntities(text!));
    const text = runs.join("").trim();
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

/** The slides of a .pptx file in number order; a slide without paragraphs is titled "Slide N". */
export async function pptxSlides(bytes: Uint8Array): Promise<Slide[]> {
  if (bytes.byteLength > PREVIEW_BYTES_CAP) throw tooLarge();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder();
  let budget = PREVIEW_BYTES_CAP;
  const slides: Slide[] = [];
  for (const entry of slideEntries(bytes)) {
    const at = entry.offset;
    if (at + 30 > bytes.byteLength || view.getUint32(at, true) !== LOCAL_HEADER) throw broken();
    const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
    if (start + entry.compressedSize > bytes.byteLength) throw broken();
    const data = bytes.subarray(start, start + entry.compressedSize);
    let xml: Uint8Array;
    if (entry.method === 0) xml = data;
    else if (entry.method === 8) {
      if (entry.size > budget) throw tooLarge();
      xml = await inflateAtMost(data, entry.size);
    } else continue;
    budget -= xml.byteLength;
    if (budget < 0) throw tooLarge();
    const paragraphs = slideParagraphs(decoder.decode(xml));
    const [first, ...rest] = paragraphs;
    slides.push({ number: entry.number, title: first ?? `Slide ${entry.number}`, paragraphs: paragraphs.length === 1 ? paragraphs : rest });
  }
  return slides;
}
