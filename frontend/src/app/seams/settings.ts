// The settings page in the window's router, with the sections it builds itself.
import { settingsPageSeam } from "../../workspace/seams";
import { ProvidersSection, SettingsPage } from "../../workspace/settings";
import { laterSectionSeams } from "../../workspace/settings/sectionSeams";

settingsPageSeam.fill(SettingsPage);
laterSectionSeams.providers.fill(ProvidersSection);
