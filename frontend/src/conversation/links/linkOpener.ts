import { openPathWithFeedback } from "./feedback";
import { showFileLinkMenu } from "./fileLinkMenu";
import { openFileChange, openMailto, openPath, openUrl } from "./openers";

/** Everything a view needs to open what a message links to. */
export const linkOpener = { openUrl, openPath, openFileChange, openMailto, openPathWithFeedback, showFileLinkMenu };
