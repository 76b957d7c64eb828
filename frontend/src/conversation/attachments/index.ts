export * from "./types";
export * from "./assetUrlCache";
export * from "./lightbox";
export { AttachmentImage, type AttachmentImageProps } from "./AttachmentImage";
export { AttachmentChips, type AttachmentChipsProps } from "./AttachmentChips";
export { ImageLightbox } from "./ImageLightbox";
