// The app catalogue (every app installed here or seen in the marketplace), the ways to open an
// app, an app link or an app's details, and the favourites panel with the app context menu.
export * from "./catalogue";
export * from "./opening";
export { FAVORITE_CATEGORIES, matchesFavoriteFilter, entryText } from "./favoriteCategories";
export { buildAppActionItems, appMenuLink, type AppMenuItem, type AppActionsHost } from "./appActionItems";
export { createTilePointer, LONG_PRESS_MS, MOVE_SLOP_PX } from "./tilePointer";
export { appMenuSeam, type AppMenuProps } from "./seams";
export { FavoritesButton, AllAppsButton } from "./FavoritesButton";
export { FavoritesPanel } from "./FavoritesPanel";
