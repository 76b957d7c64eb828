// A stand-in parser for "zuvi-app://<id>" links until the mini-apps' own lands in the seam.
import { appLinksSeam } from "../../../src/conversation/seams";

export function fillAppLinks(): () => void {
  return appLinksSeam.fill({
    parseAppLink(text) {
      const match = /^zuvi-app:\/\/([A-Za-z0-9._-]+)\/?$/.exec(text);
      return match ? { appId: match[1]!, action: null, params: {}, href: `zuvi-app://${match[1]}` } : null;
    },
  });
}
