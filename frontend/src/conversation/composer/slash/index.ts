export * from "./slashEntries";
export * from "./userTemplates";
export * from "./runSlashAction";
export * from "./SlashPopup";
