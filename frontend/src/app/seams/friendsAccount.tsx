// Fills the seams the friends' account pieces serve: the sidebar's account row (handed the shared
// update state, the link opener and the assistant apps), the profile page (handed the QR
// drawing), the messages page (handed the app opener, the QR drawing and the installed check),
// the friend picker over the mini-apps' friend-pick queue, and the user-name cache other areas
// read.
import type { JSX } from "solid-js";
import { currentFriendPickRequest, fetchAssistantApps, installFromMarket, settleFriendPick } from "../../apps";
import { linkOpener } from "../../conversation/links";
import { appActionsSeam, appCatalogueSeam } from "../../conversation/seams";
import { userNameCacheSeam } from "../../conversation/seams/friendsSeams";
import { zuviServerUrl } from "../../foundation/bridge";
import { AccountRow, FriendPicker, ProfilePage, userNameCache, type AccountRowServices, type QrCodeView } from "../../friends/account";
import { MessagesPage } from "../../friends/messages";
import { friendCardAppsSeam, friendQrCodeSeam } from "../../friends/seams";
import { UPDATE_WINDOW_EVENTS } from "../../workspace/update/updateClient";
import { availableUpdate, updateProgressPercent, updateStatus } from "../../workspace/update/updateStore";
import { accountRowSeam, globalOverlaySeams, messagesPageSeam, profilePageSeam, type AccountRowProps } from "../../workspace/seams";
import { QrCanvas } from "../../workspace/settings/mobile/QrCanvas";

// Whether an app is installed here, after the catalogue was refreshed when it could be.
async function isAppInstalled(appId: string): Promise<boolean> {
  const apps = appActionsSeam.get();
  await apps.refreshAppCatalog().catch(() => undefined);
  return apps.isAppInstalled(appId);
}

const accountServices: AccountRowServices = {
  openWebPage: (url) => void linkOpener.openUrl(url),
  get siteUrl() {
    return zuviServerUrl("/");
  },
  get docsUrl() {
    return zuviServerUrl("/docs");
  },
  update: () => ({
    status: updateStatus().status,
    version: updateStatus().version ?? null,
    percent: updateProgressPercent(),
    availableVersion: availableUpdate()?.version ?? null,
  }),
  continueUpdate: (next) => window.dispatchEvent(new CustomEvent(UPDATE_WINDOW_EVENTS[next])),
  assistants: {
    list: async () => (await fetchAssistantApps()).items,
    isInstalled: isAppInstalled,
    open: (appId) => appCatalogueSeam.get().openAppById(appId),
    async install(appId, source) {
      const outcome = await installFromMarket(appId, undefined, undefined, source);
      if (outcome.ok) await appActionsSeam.get().refreshAppCatalog().catch(() => undefined);
      return outcome;
    },
  },
};

accountRowSeam.fill((props: AccountRowProps): JSX.Element => <AccountRow {...props} services={accountServices} />);
globalOverlaySeams.FriendPickerDialog.fill(() => <FriendPicker request={currentFriendPickRequest} settle={settleFriendPick} />);
userNameCacheSeam.fill(userNameCache);

const PaymentQr: QrCodeView = (props) => <QrCanvas text={props.text} look={{ size: props.size, margin: props.margin }} onFailure={props.onFailure} attrs={{ "data-payment-qr": "" }} />;
profilePageSeam.fill((props: { path: string }) => <ProfilePage path={props.path} QrCode={PaymentQr} />);
messagesPageSeam.fill((props: { path: string }) => <MessagesPage path={props.path} openApp={(appId) => appCatalogueSeam.get().openAppById(appId)} />);

friendQrCodeSeam.fill((props) => <QrCanvas text={props.text} look={{ size: props.size, margin: props.margin }} onFailure={props.onFailure} attrs={{ "data-invite-qr": "" }} />);
friendCardAppsSeam.fill({ isAppInstalled });
