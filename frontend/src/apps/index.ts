// The mini-apps' client side: the daemon's apps API, app links and the cloud configuration of
// cloud apps. The app-link host (links/appLinkHost.ts) is loaded on demand.
export * from "./api";
export { buildAppLink, parseAppLink, encodeLinkComponent, isValidAppAction, type AppLink } from "./links/appLink";
export { attachCloudConfigInjector, createCloudConfigDelivery, cloudOwnerOf, type CloudConfigInjector } from "./cloud/injector";
export * from "./updates";
export * from "./access";
export * from "./tip";
export { fetchUiOpenDeliveries, normaliseDeliveries } from "./cloud/deliveries";
export { frameTargetOrigin, postToFrame, isFromFrame } from "./cloud/frameTarget";
export * from "./favorites";
export { PluginIcon, pluginIconUrl, type PluginIconProps } from "./icons/PluginIcon";
export * from "./marketImages";
export { latestAppList } from "./api/appListFeed";
export { AppHost, type AppHostProps } from "./stage/AppHost";
export { AppStage, type AppStageProps } from "./stage/AppStage";
export { AppFramePool } from "./stage/AppFramePool";
export { mobilePreviews } from "./stage/mobilePreviews";
export { ProviderPanel } from "./providers/ProviderPanel";
export { framePool, isFrameLoaded, mobilePreviewUrl } from "./frames/framePool";
export * from "./catalogue";
export { attachAppBridge, type AppBridge, type AppBridgeOptions, type AppLinkRequest } from "./bridge/appBridge";
export { requestFriendPick, currentFriendPickRequest, settleFriendPick, type FriendPickAnswer, type FriendPickRequest } from "./bridge/friendPickQueue";
export { installNativeViewBridge, type AttachNativeViewBridge } from "./bridge/nativeViewSlot";
export { attachShellNativeViews } from "./nativeViews/shellNativeViews";
