// Puts the settings page in the window's router.
import { settingsPageSeam } from "../seams";
import { SettingsPage } from "./SettingsPage";

settingsPageSeam.fill(SettingsPage);
