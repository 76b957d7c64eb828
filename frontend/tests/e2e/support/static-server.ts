import { createReadStream, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, resolve, sep } from "node:path";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/vnd.microsoft.icon",
  ".mp4": "video/mp4",
  ".woff2": "font/woff2",
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** Scripts to run before a page's own, by the token in its URL's `param` (for browsers driven
 * without init scripts): written at the top of the HTML served for that URL. */
export interface InitScriptSource {
  param: string;
  scripts(token: string): string[] | undefined;
}

/** Serves a built folder on 127.0.0.1 with an ephemeral port; unknown paths get index.html. */
export async function serveStatic(folder: string, init?: InitScriptSource): Promise<StaticServer> {
  const root = resolve(folder);
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    let file = normalize(join(root, pathname));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = join(file, "index.html");
      statSync(file);
    } catch {
      file = join(root, "index.html");
    }
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const token = init && new URL(req.url ?? "/", "http://x").searchParams.get(init.param);
    const scripts = token ? init!.scripts(token) : undefined;
    if (scripts && extname(file) === ".html") {
      const inline = scripts.map((script) => `<script>${script.replace(/<\/script/gi, "<\\/script")}</script>`).join("");
      const html = readFileSync(file, "utf8").replace(/<head[^>]*>/i, (head) => head + inline);
      res.writeHead(200, { "content-type": type }).end(html);
      return;
    }
    // A file that cannot be read (removed since the look-up) answers 404 at once, rather than
    // leaving the page's load hanging until its time-out.
    const stream = createReadStream(file);
    stream.on("error", () => (res.headersSent ? res.destroy() : res.writeHead(404).end()));
    stream.on("open", () => {
      res.writeHead(200, { "content-type": type });
      stream.pipe(res);
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}
