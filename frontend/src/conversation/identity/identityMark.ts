// The identity mark of a background job or an agent: one of six small shapes, chosen from its
// identity text so the same job or agent always shows the same shape wherever it appears.
import { fnv1a32 } from "./fnv1a";

export const IDENTITY_SHAPES = ["circle", "diamond", "triangle", "square", "ring", "petals"] as const;

export type IdentityShape = (typeof IDENTITY_SHAPES)[number];

/** The shape of an identity: the hash folded onto its low half, modulo the six shapes. */
export function identityShape(identity: string): IdentityShape {
  const hash = fnv1a32(identity);
  return IDENTITY_SHAPES[((hash ^ (hash >>> 16)) >>> 0) % IDENTITY_SHAPES.length]!;
}
