// Stable looks and keys from text: the FNV-1a helper and the identity mark built on it.
export { fnv1a32 } from "./fnv1a";
export { identityShape, IDENTITY_SHAPES, type IdentityShape } from "./identityMark";
export { IdentityMark, type IdentityMarkProps } from "./IdentityMark";
