export * from "./codeRanges";
export * from "./friendTarget";
export * from "./mentionMarkup";
export * from "./displayMap";
export * from "./mentionTrigger";
export * from "./friendTexts";
