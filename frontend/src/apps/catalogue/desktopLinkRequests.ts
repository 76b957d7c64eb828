// The daemon's requests to bring an app forward for an app link: one event per link while the
// stream is open, and the list of apps links wait for each time the stream (re)opens, since
// requests made while it was down reach no one.
import { isValidPluginId, OPEN_EVENT, subscribeDaemonEvents } from "../../foundation/daemon";
import { showToast } from "../../foundation/ui/toast";

const toastFailure = (error: unknown) => showToast(error instanceof Error ? error.message : String(error), "error");

/** Listens until the returned function is called. */
export function listenForDesktopLinkRequests(): () => void {
  const host = () => import("../links/appLinkHost");
  const focus = (id: string) => void host().then(({ focusDesktopLinkApp }) => focusDesktopLinkApp(id).catch(toastFailure));
  return subscribeDaemonEvents((event) => {
    if (event.type === OPEN_EVENT.type) {
      void host()
        .then(({ pendingDesktopLinkApps }) => pendingDesktopLinkApps())
        .then((ids) => ids.forEach(focus))
        .catch((error: unknown) => console.warn("[ext-sse] pending app links unavailable", error));
    } else if (event.type === "ext.app-link.open" && isValidPluginId(event.pluginId)) focus(event.pluginId);
  });
}
