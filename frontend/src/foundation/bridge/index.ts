export * from "./commands";
export * from "./copyText";
export * from "./diagnostics";
export * from "./notify";
export * from "./openUrl";
export * from "./redact";
export * from "./runtime";
export {
  emitShellEvent,
  emitShellEventTo,
  invokeWindowOperation,
  isDesktopRuntime,
  listenShellEvent,
  shellWindow,
  type ShellEvent,
  type ShellUnlisten,
} from "./shell";
export * from "./shellEvents";
export * from "./storage";
export * from "./wrappers";
export * from "./permissionRequests";
