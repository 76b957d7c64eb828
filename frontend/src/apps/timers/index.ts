// Timers: the daemon's timer client, the window's scheduler and the rules and texts the timer
// pages share.
export * from "./windowTimers";
export { timersApi, createTimersApi, TimersApiError, timersErrorStatus, type TimersApi } from "./timersApi";
export { buildTimerSystemPrompt, isDue, isOverdue, scheduleKindLabel, slotIdFor } from "./timerRules";
export { compactCount, dotClass, nextFireText, runLine, runStatusColour, scheduleText, thinkingLabel, weekTokens, type StatusColour } from "./scheduleText";
export type * from "./timerTypes";
