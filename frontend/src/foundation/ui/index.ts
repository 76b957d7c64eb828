export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { computePanelHeight, fitPanelHeight, PANEL_MAX_HEIGHT } from "./fitPanelHeight";
export { ModalDialog, type ModalDialogProps } from "./ModalDialog";
export { isPointInOverlay, overlayAreas, registerOverlayArea } from "./overlayAreas";
export { choosePlacement, horizontalShift, scrollContainerOf, visibleBounds, type PanelPlacement } from "./placement";
export { Popover, type PopoverProps } from "./Popover";
export { PromptDialog, type PromptDialogProps } from "./PromptDialog";
export { dismissToast, showToast, toastList, TOAST_LIFETIME_MS, TOAST_LIMIT, type Toast, type ToastLevel } from "./toast";
export { ToastHost, ToastItemView, type ToastItemProps } from "./ToastHost";
