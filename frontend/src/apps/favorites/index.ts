// Favourite apps (an operation log synchronised through the daemon), the usage order of apps
// offered for reopening, and the source information of self-developed apps.
export * from "./operations";
export { validRecord, mergeRecords, RECORD_KEY_PREFIX, type DeviceRecord } from "./record";
export { createFavoritesStore, type FavoritesStore, type FavoritesTransport } from "./store";
export * from "./favorites";
export * from "./usage";
export * from "./sourceInfo";
