// The mini-app host behind the workspace's app pane and pop-out windows, and the phone previews
// the app pane rules; the native views every app frame may ask the shell for.
import { AppHost, attachShellNativeViews, installNativeViewBridge, mobilePreviews } from "../../apps";
import { appHostSeam, appMobilePreviewsSeam } from "../../workspace/seams";

appHostSeam.fill((props) => <AppHost pluginId={props.pluginId} onRefresh={props.onRefresh} />);
appMobilePreviewsSeam.fill({ keepOnly: mobilePreviews.keepOnly, show: mobilePreviews.show });
installNativeViewBridge(attachShellNativeViews);
