// The apps' operations and dialogs behind the app pane's tab and blank menus: favourites, tipping,
// the source folder, marketplace updates, dependency installs, mobile previews and the check of
// whether the signed-in user is the app's author (who may manage its access).
import { Match, Switch } from "solid-js";
import {
  admissionScopeKey,
  canManageAccess,
  catalogueEntry,
  createAdmissionChecker,
  createDepsClient,
  hasLocalSource,
  installMarketplaceAppUpdate,
  isFavorite,
  loadSourceInfo,
  marketplaceAppUpdateById,
  mobilePreviews,
  ProviderPanel,
  revealAppSource,
  toggleFavorite,
  type AdmissionState,
} from "../../apps";
import { AppAccessDialog } from "../../apps/access/AppAccessDialog";
import { TipDialog } from "../../apps/tip/TipDialog";
import { currentAccessToken } from "../../foundation/engine";
import { appMenuDialogSeam, appMenuServicesSeam } from "../../workspace/seams";

const dependencies = createDepsClient();

appMenuServicesSeam.fill({
  isFavorite,
  toggleFavorite: async (appId) => toggleFavorite(appId),
  canTip: (appId) => catalogueEntry(appId).owned !== true,
  loadSourceInfo,
  hasLocalSource,
  revealSource: revealAppSource,
  updateFor: marketplaceAppUpdateById,
  installUpdate: installMarketplaceAppUpdate,
  installDependencies: (appId) => dependencies.installPlugin(appId),
  mobilePreviewOn: mobilePreviews.has,
  toggleMobilePreview: mobilePreviews.toggle,
  createAccessCheck: (onState) => createAdmissionChecker({ scope: () => admissionScopeKey(currentAccessToken()), onState }),
  managesApp: (state, appId, context) => canManageAccess(state as AdmissionState | null, appId, context, admissionScopeKey(currentAccessToken())),
});

appMenuDialogSeam.fill((props) => (
  <Switch>
    <Match when={props.kind === "tip"}>
      <TipDialog appId={props.appId} appName={props.appName} authorName={props.authorName} onClose={props.onClose} />
    </Match>
    <Match when={props.kind === "ai-settings"}>
      <ProviderPanel pluginId={props.appId} pluginName={props.appName} onClose={props.onClose} />
    </Match>
    <Match when={props.kind === "manage-access"}>
      <AppAccessDialog appId={props.appId} appName={props.appName} onClose={props.onClose} />
    </Match>
  </Switch>
));
