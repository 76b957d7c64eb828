export * from "./legacyStorage";
export * from "./windowKind";
export * from "./daemonNotice";
