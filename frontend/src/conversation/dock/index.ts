// The status dock above the session's composer, the session's model and thinking chips, the
// context meter, and the next-action suggestion.
export { StatusDock } from "./StatusDock";
export { ModelChip, ThinkingChip, UsageMeter } from "./SessionChips";
export { clearNextActionSuggestion, createNextActions, nextActionSuggestion, noteSessionIdle, parseNextActions } from "./nextAction";
export { changesByTurn, compactedChipCount, loopChipText, queueStatusKey, todoGroups, todoItems, type TurnChanges } from "./dockModel";
export { applySessionChange, selectableLevels } from "./sessionSettings";
