// Opening links, files and diffs from conversation views.
export type { FileChange } from "./daemonCalls";
export { isRunnableFile } from "./executables";
export { openPathWithFeedback } from "./feedback";
export { FileLinkMenu } from "./FileLinkMenu";
export { FILE_LINK_MENU_EVENT, fileLinkMenuItems, filesAreLocal, showFileLinkMenu, type FileLinkMenuItem } from "./fileLinkMenu";
export { isRelativeLink, linkKind, localPathOfLink, splitLineSuffix, type LinkKind } from "./linkKinds";
export { openFileChange, openMailto, openPath, openUrl, type OpenOutcome } from "./openers";
export { linkOpener } from "./linkOpener";
