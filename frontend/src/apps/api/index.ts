export * from "./installed";
export * from "./market";
export * from "./deps";
export { pluginUiUrl, hostPageOrigin, appHostName } from "./uiUrl";
