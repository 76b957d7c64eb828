export * from "./drafts";
export * from "./inputHistory";
export * from "./workspaceLabel";
export * from "./toolbarFit";
export * from "./settleWindow";
export * from "./sessionStop";
export * from "./slashRows";
export * from "./conversationContext";
export { ComposerPlusMenu, HOME_PLUS_KINDS, SESSION_PLUS_KINDS, type ComposerPlusMenuProps, type PlusMenuKind } from "./ComposerPlusMenu";
export { HomeComposer, appendedText, type HomeComposerHandle, type HomeComposerProps, type HomePrompt } from "./HomeComposer";
export { SessionComposer, type SessionComposerProps, type SessionComposerStore } from "./SessionComposer";

