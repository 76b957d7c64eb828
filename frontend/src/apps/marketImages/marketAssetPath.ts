// From a marketplace image address to the daemon's asset path, where the daemon fetches, resizes
// and caches the image. The app id in a marketplace address is remote text that becomes part of a
// daemon path, so only a valid app id is rewritten (encoded); any other address is not ours.
import { isValidPluginId } from "../../foundation/daemon";

export const ICON_WIDTH = 256;
export const SCREENSHOT_WIDTH = 720;
export const MARKET_ASSET_PREFIX = "/ext/market/asset/";

export interface MarketAssetOptions {
  /** The width the daemon scales to; icons default to 256, screenshots to 720. */
  width?: number;
  /** Asks for the icon the app's installed package carries (an icon upload may not have reached
   * the market's copy yet). */
  preferLocal?: boolean;
}

// The id, the kind and the optional number must end the address's path.
const PLUGIN_IMAGE = /\/api\/plugins\/([^/]+)\/(icon|screenshots)(?:\/(\d+))?$/;

function decodedId(segment: string): string | null {
  try {
    const id = decodeURIComponent(segment);
    return isValidPluginId(id) ? id : null;
  } catch {
    return null;
  }
}

/** The daemon asset path of a marketplace icon or screenshot address, or null for any other. */
export function marketAssetPath(address: string, options: MarketAssetOptions = {}): string | null {
  if (typeof address !== "string") return null;
  const cut = address.search(/[?#]/);
  const path = cut < 0 ? address : address.slice(0, cut);
  const match = PLUGIN_IMAGE.exec(path);
  if (!match) return null;
  const id = decodedId(match[1]!);
  if (id === null) return null;
  const kind = match[2] as "icon" | "screenshots";
  const width = Number.isFinite(options.width) && options.width! > 0 ? Math.round(options.width!) : kind === "icon" ? ICON_WIDTH : SCREENSHOT_WIDTH;
  const query = [`w=${width}`];
  if (kind === "icon" && options.preferLocal) query.push("local=1");
  const search = cut >= 0 && address[cut] === "?" ? address.slice(cut + 1).split("#")[0]! : "";
  const version = new URLSearchParams(search).get("v");
  if (version !== null) query.push(`v=${encodeURIComponent(version)}`);
  return `${MARKET_ASSET_PREFIX}${encodeURIComponent(id)}/${kind}/${match[3] ?? "0"}?${query.join("&")}`;
}

/** The app id of an asset path (the decoded segment after the prefix), or "". */
export function marketAssetAppId(key: string): string {
  if (!key.startsWith(MARKET_ASSET_PREFIX)) return "";
  const segment = key.slice(MARKET_ASSET_PREFIX.length).split(/[/?#]/)[0]!;
  try {
    return decodeURIComponent(segment);
  } catch {
    return "";
  }
}
