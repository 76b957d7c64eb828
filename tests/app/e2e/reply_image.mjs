// A picture in a streamed reply, in the real shell: the engine plays a turn whose reply carries an
// image part; clicking the picture opens the window's image viewer over the workspace, showing
// the image itself, and the viewer's close button takes it away again.
import assert from "node:assert/strict";

const PICTURE = "[data-image-row] img";
const PICTURE_PROBE = `
  const image = document.querySelector(${JSON.stringify(PICTURE)});
  return image ? { src: image.src.slice(0, 32), width: image.naturalWidth } : null;`;
const VIEWER_PROBE = `
  const viewer = document.querySelector('[data-testid="image-lightbox"]');
  if (!viewer) return null;
  const image = viewer.querySelector('[data-testid="lightbox-image"]');
  const box = viewer.getBoundingClientRect();
  const hit = image ? document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) : null;
  return {
    src: image ? image.getAttribute("src").slice(0, 32) : null,
    width: image ? image.naturalWidth : 0,
    onTop: Boolean(hit && viewer.contains(hit)),
  };`;
const CLOSE_BUTTON = '[data-testid="image-lightbox"] button[aria-label="关闭"]';

export async function checkReplyImage({ session, engineUrl, sessionId, fixtureControl, waitFor, screenshot, log }) {
  await fixtureControl(engineUrl, "run", { sessionId, script: "reply-image", prompt: { text: "给我看看登录页" } });
  const picture = await waitFor("the reply's picture", () => session.execute(PICTURE_PROBE), (image) => image !== null && image.width > 0);
  log(`reply picture ${JSON.stringify(picture)}`);

  await session.clickInPage(await session.findElement(PICTURE));
  const viewer = await waitFor("the image viewer", () => session.execute(VIEWER_PROBE), (probe) => probe !== null && probe.width > 0);
  assert.match(viewer.src ?? "", /^data:image\/png;base64,/, "the viewer does not show the reply's picture");
  assert.ok(viewer.onTop, "the image viewer is covered by something else");
  const shot = await screenshot("09-image-viewer");

  await session.clickInPage(await session.findElement(CLOSE_BUTTON));
  await waitFor("the image viewer closed", () => session.execute(VIEWER_PROBE), (probe) => probe === null);
  return { picture, viewer, screenshot: shot };
}
