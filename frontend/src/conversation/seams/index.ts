export * from "./seam";
export * from "./workspaceSeams";
export * from "./appSeams";
export * from "./friendsSeams";
export * from "./conversationSeams";
export * from "./listMenuSeam";
export * from "./sessionPageSeams";
export * from "./composerSeams";
