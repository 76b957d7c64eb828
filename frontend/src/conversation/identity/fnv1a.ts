// 32-bit FNV-1a, the one small hash the conversation uses to pick stable looks and keys from text
// (the identity marks of background jobs and agents, stable keys of home items).

const OFFSET_BASIS = 2166136261;
const PRIME = 16777619;

/** FNV-1a over the UTF-16 code units of `text`, as an unsigned 32-bit number. */
export function fnv1a32(text: string): number {
  let hash = OFFSET_BASIS;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, PRIME);
  }
  return hash >>> 0;
}
