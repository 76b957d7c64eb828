export { en } from "./en";
export { currentLanguage, initLanguage, setLanguage, type Language } from "./language";
export { fillPlaceholders, translate, type TranslateValues } from "./translate";
export { zh, type MessageKey } from "./zh";
export { keySegment } from "./keySegment";
