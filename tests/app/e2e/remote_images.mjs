// Web images in a reply, in the real shell: however the reply spells an address, the page makes
// no request to it until the user clicks the placeholder, and then exactly one, without a
// referrer. An image a script adds past the renderer is refused by the page's content policy.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

const ICON = readFileSync(join(import.meta.dirname ?? new URL(".", import.meta.url).pathname, "../../../frontend/public/favicon-32x32.png"));

// A listener standing for a host that would collect what the addresses carry.
async function startListener() {
  const seen = { connections: 0, requests: [] };
  const server = createServer((req, res) => {
    seen.requests.push({ path: req.url, headers: req.headers });
    res.writeHead(200, { "content-type": "image/png", "access-control-allow-origin": "*", "cache-control": "no-store" });
    res.end(ICON);
  });
  server.on("connection", () => ++seen.connections);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { seen, host: `127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

const RECORD_VIOLATIONS = `
  window.__zuviViolations = [];
  document.addEventListener("securitypolicyviolation", (event) =>
    window.__zuviViolations.push({ blocked: event.blockedURI, directive: event.effectiveDirective, policy: event.originalPolicy }));
  return true;`;
const PLACEHOLDERS = `return [...document.querySelectorAll("button.tovu-remote-image")].map((button) => button.dataset.remoteImage);`;
const VIOLATIONS = `return window.__zuviViolations;`;
const INJECT = `const image = new Image(); image.src = arguments[0]; image.id = "zuvi-injected"; document.body.append(image); return true;`;
const SHOWN = `const image = document.querySelector("img[data-remote-source]");
  return image ? { source: image.dataset.remoteSource, src: image.src, width: image.naturalWidth } : null;`;

export async function checkRemoteImages({ session, engineUrl, sessionId, fixtureControl, waitFor, screenshot, log }) {
  const listener = await startListener();
  try {
    const at = listener.host;
    const text = [
      "图片：",
      `![a](http:${at}/a.png?d=SECRET)`,
      `![b](HTTP:/${at}/b.png)`,
      `<img src="http:\\\\${at}/c.png">`,
      `<img src="ht&#9;tp://${at}/d.png">`,
      "",
      `<img src="/favicon.svg" srcset="http://${at}/e.png 2x"> <p style="background:url(http://${at}/f.png)">x</p>`,
      "",
      `<svg width="8" height="8"><image href="http://${at}/g.png" width="8" height="8"/></svg>`,
    ].join("\n");
    await session.execute(RECORD_VIOLATIONS);
    const message = { id: "msg_remote_1", role: "assistant", createdAt: Date.now(), parts: [{ id: "p_text", kind: "text", text }] };
    await fixtureControl(engineUrl, "emit", {
      sessionId,
      events: [{ type: "message.start", data: message }, { type: "message.end", data: message }],
    });
    const placeholders = await waitFor("the reply's click-to-load placeholders", () => session.execute(PLACEHOLDERS), (list) => list.length === 4);
    assert.deepEqual(placeholders, ["a.png?d=SECRET", "b.png", "c.png", "d.png"].map((path) => `http://${at}/${path}`));

    const injected = `http://${at}/injected.png`;
    await session.execute(INJECT, [injected]);
    const violations = await waitFor("the content policy refusing a script's image", () => session.execute(VIOLATIONS),
      (list) => list.some((entry) => entry.blocked === injected));
    const policy = violations.find((entry) => entry.blocked === injected).policy;
    log(`content policy: ${policy}`);
    assert.match(policy, /img-src [^;]*data: blob:/);
    for (const untouched of ["default-src", "frame-src", "connect-src"]) assert.ok(!policy.includes(untouched), `the policy limits ${untouched}`);
    assert.equal(listener.seen.connections, 0, `the page reached the listener before any click: ${JSON.stringify(listener.seen.requests)}`);

    await session.clickInPage(await session.findElement("button.tovu-remote-image"));
    const shown = await waitFor("the clicked image", () => session.execute(SHOWN), (image) => image !== null && image.width > 0);
    assert.ok(shown.src.startsWith("blob:"), `the clicked image is not shown from a blob: ${shown.src}`);
    assert.equal(listener.seen.requests.length, 1, `requests after one click: ${JSON.stringify(listener.seen.requests.map((r) => r.path))}`);
    assert.equal(listener.seen.requests[0].path, "/a.png?d=SECRET");
    assert.equal(listener.seen.requests[0].headers.referer, undefined, "the clicked image was fetched with a referrer");
    return { placeholders, policy, shown, screenshot: await screenshot("08-remote-images") };
  } finally {
    await listener.close();
  }
}
