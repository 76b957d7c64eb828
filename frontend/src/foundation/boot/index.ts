export * from "./legacyStorage";
export * from "./windowKind";
