export * from "./client";
export * from "./eventStream";
export * from "./localToken";
export * from "./reactive";
