// Canonical JSON: one text per value (keys sorted, no spaces, integers only), with bounds on size,
// depth, node count and array length so that a hostile record cannot make the encoder run away.
import { FriendProtocolError } from "./errors";
import { isPlainRecord, utf8ByteLength } from "./grammars";

export interface CanonicalJsonOptions {
  /** Values visited, the root included (default 4,096). */
  maxNodes?: number;
  /** Elements of one array (default 128). */
  maxArrayLength?: number;
}

const MAX_DEPTH = 12;
const MAX_KEYS = 64;
const FORBIDDEN_KEYS = new Set(["__proto__", "prototype", "constructor"]);

/** The canonical text of `value`, at most `maxBytes` in UTF-8; raises FriendProtocolError. */
export function canonicalJson(value: unknown, maxBytes = 65_536, options: CanonicalJsonOptions = {}): string {
  return encodeCanonicalJson(value, maxBytes, options).text;
}

/** `canonicalJson` with the UTF-8 size of its text, for callers that bound the size again. */
export function encodeCanonicalJson(
  value: unknown,
  maxBytes = 65_536,
  options: CanonicalJsonOptions = {},
): { text: string; bytes: number } {
  const maxNodes = options.maxNodes ?? 4_096;
  const maxArrayLength = options.maxArrayLength ?? 128;
  let text = "";
  // The UTF-8 size is counted while writing: measuring a text built from many thousand appended
  // pieces afterwards costs more than the whole walk.
  let bytes = 0;
  let nodes = 0;

  const appendAscii = (piece: string): void => {
    text += piece;
    bytes += piece.length;
  };
  // Escapes are ASCII and stand for ASCII characters, so they add exactly their extra length.
  // Lone surrogates, the one exception, are refused by the byte count.
  const appendQuoted = (raw: string, rawBytes: number): void => {
    const quoted = JSON.stringify(raw);
    text += quoted;
    bytes += rawBytes + quoted.length - raw.length;
  };

  const write = (node: unknown, depth: number): void => {
    nodes += 1;
    if (nodes > maxNodes || depth > MAX_DEPTH) throw new FriendProtocolError("payload_too_complex");
    if (node === null || typeof node === "boolean") {
      appendAscii(String(node));
    } else if (typeof node === "string") {
      const size = utf8ByteLength(node);
      if (size > maxBytes) throw new FriendProtocolError("payload_too_large");
      appendQuoted(node, size);
    } else if (typeof node === "number") {
      if (!Number.isSafeInteger(node) || Object.is(node, -0)) throw new FriendProtocolError("invalid_number");
      appendAscii(String(node));
    } else if (Array.isArray(node)) {
      if (node.length > maxArrayLength) throw new FriendProtocolError("payload_too_complex");
      appendAscii("[");
      for (let index = 0; index < node.length; index += 1) {
        if (index > 0) appendAscii(",");
        write(node[index], depth + 1);
      }
      appendAscii("]");
    } else if (isPlainRecord(node)) {
      const keys = Object.keys(node).sort();
      if (keys.length > MAX_KEYS || keys.some((key) => FORBIDDEN_KEYS.has(key))) throw new FriendProtocolError("invalid_json");
      appendAscii("{");
      for (let index = 0; index < keys.length; index += 1) {
        const key = keys[index]!;
        if (index > 0) appendAscii(",");
        appendQuoted(key, utf8ByteLength(key));
        appendAscii(":");
        write(node[key], depth + 1);
      }
      appendAscii("}");
    } else {
      // undefined, functions, symbols, bigints and class instances have no canonical form.
      throw new FriendProtocolError("invalid_json");
    }
  };

  write(value, 0);
  if (bytes > maxBytes) throw new FriendProtocolError("payload_too_large");
  return { text, bytes };
}
