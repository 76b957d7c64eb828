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
  const maxNodes = options.maxNodes ?? 4_096;
  const maxArrayLength = options.maxArrayLength ?? 128;
  const out: string[] = [];
  let nodes = 0;

  const write = (node: unknown, depth: number): void => {
    nodes += 1;
    if (nodes > maxNodes || depth > MAX_DEPTH) throw new FriendProtocolError("payload_too_complex");
    if (node === null || typeof node === "boolean") {
      out.push(String(node));
    } else if (typeof node === "string") {
      // The count also refuses lone surrogates, which have no UTF-8 form.
      if (utf8ByteLength(node) > maxBytes) throw new FriendProtocolError("payload_too_large");
      out.push(JSON.stringify(node));
    } else if (typeof node === "number") {
      if (!Number.isSafeInteger(node) || Object.is(node, -0)) throw new FriendProtocolError("invalid_number");
      out.push(String(node));
    } else if (Array.isArray(node)) {
      if (node.length > maxArrayLength) throw new FriendProtocolError("payload_too_complex");
      out.push("[");
      for (let index = 0; index < node.length; index += 1) {
        if (index > 0) out.push(",");
        write(node[index], depth + 1);
      }
      out.push("]");
    } else if (isPlainRecord(node)) {
      const keys = Object.keys(node).sort();
      if (keys.length > MAX_KEYS || keys.some((key) => FORBIDDEN_KEYS.has(key))) throw new FriendProtocolError("invalid_json");
      out.push("{");
      keys.forEach((key, index) => {
        if (index > 0) out.push(",");
        out.push(JSON.stringify(key), ":");
        write(node[key], depth + 1);
      });
      out.push("}");
    } else {
      // undefined, functions, symbols, bigints and class instances have no canonical form.
      throw new FriendProtocolError("invalid_json");
    }
  };

  write(value, 0);
  const text = out.join("");
  if (utf8ByteLength(text) > maxBytes) throw new FriendProtocolError("payload_too_large");
  return text;
}
