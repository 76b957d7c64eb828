// Puts the settings page in the window's router.
import { settingsPageSeam } from "../seams";
import { laterSectionSeams } from "./sectionSeams";
import { ProvidersSection } from "./sections/ProvidersSection";
import { SettingsPage } from "./SettingsPage";

settingsPageSeam.fill(SettingsPage);
laterSectionSeams.providers.fill(ProvidersSection);
