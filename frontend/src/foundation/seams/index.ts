export * from "./seam";
