// The settings page and the sections it builds itself; the composition root puts them in the
// window's router.
export { SettingsPage } from "./SettingsPage";
export { ProvidersSection } from "./sections/ProvidersSection";
