// The main window's marketplace app-update notice, loaded lazily beside the desktop update notice.
import { MarketplaceUpdateNotice } from "./updates/MarketplaceUpdateNotice";

export default MarketplaceUpdateNotice;
