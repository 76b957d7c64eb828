export * from "./backoff";
export * from "./eventLedger";
export * from "./frameReader";
export * from "./ledgerTypes";
export { utf8ByteLength } from "./utf8";
export * from "./fetchEventStream";
