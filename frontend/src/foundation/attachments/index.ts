export * from "./types";
export * from "./upload";
export * from "./engineUpload";
export * from "./readImage";
export * from "./queue";
