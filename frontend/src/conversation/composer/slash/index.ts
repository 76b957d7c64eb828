export * from "./slashEntries";
export * from "./userTemplates";
export * from "./runSlashAction";
