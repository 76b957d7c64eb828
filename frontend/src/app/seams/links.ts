// Opening links, files and diffs from conversation views, and the file menu their links open.
import { FileLinkMenu, linkOpener } from "../../conversation/links";
import { linkOpenerSeam } from "../../conversation/seams";
import { globalOverlaySeams } from "../../workspace/seams";

linkOpenerSeam.fill(linkOpener);
globalOverlaySeams.SessionFileMenu.fill(() => FileLinkMenu({}));
