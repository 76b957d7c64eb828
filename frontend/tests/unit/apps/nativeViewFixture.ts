// A native-view host on one or more app frames in jsdom, over the fake shell: frames sit at
// fixed places in a 1000 × 800 page, and `covering` stands in for whatever the page shows on
// top of them.
import type { InstalledApp } from "../../../src/apps/api/installed";
import { attachNativeViewHost, type NativeViewHostDeps } from "../../../src/apps/nativeViews/nativeViewHost";
import type { NativeAppMenu } from "../../../src/apps/nativeViews/nativeAppMenu";
import type { Rect } from "../../../src/apps/nativeViews/viewGeometry";
import { createFakeNativeViewShell } from "../support/fakeNativeViewShell";

const base64url = (text: string) => btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

/** A JWT-shaped session token for `sub`. */
export function tokenFor(sub: string | number | undefined, extra: Record<string, unknown> = {}): string {
  return `${base64url('{"alg":"none"}')}.${base64url(JSON.stringify({ iss: "https://account.zuvi.test", sub, ...extra }))}.sig`;
}

export const originOf = (id: string) => `http://${id}.localhost:23478`;

export interface Posted {
  type: string;
  requestId?: string;
  result?: unknown;
  error?: string;
  [field: string]: unknown;
}

export const settle = async (turns = 10) => {
  for (let i = 0; i < turns; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

export function setUpHost(options: { token?: string | null; menu?: Partial<NativeAppMenu> } = {}) {
  const shell = createFakeNativeViewShell();
  const host = Object.assign(new EventTarget(), { innerWidth: 1000, innerHeight: 800 }) as unknown as Window;
  let token = options.token === undefined ? tokenFor("alice") : options.token;
  const tokenListeners = new Set<() => void>();
  const placed: Array<{ element: HTMLIFrameElement; rect: Rect }> = [];
  let covering: Element | null = null;
  let clients = 0;
  const copied: string[] = [];

  document.elementFromPoint = (x: number, y: number) =>
    covering ?? placed.find(({ rect }) => x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height)?.element ?? document.body;

  const deps: NativeViewHostDeps = {
    invoke: (command, args) => shell.invoke(command, args),
    listen: (name, handler) => shell.listen(name, handler),
    token: () => token,
    onTokenChange: (listener) => (tokenListeners.add(listener), () => tokenListeners.delete(listener)),
    copyText: async (text) => (copied.push(text), "native"),
    menu: () => ({ open: async () => ({ key: null }), dispose() {}, ...options.menu }),
    newClientId: () => `client-${++clients}`,
    host,
  };

  function frame(id: string, rect: Rect = { x: 100, y: 50, width: 400, height: 300 }) {
    const element = document.createElement("iframe");
    const posted: Posted[] = [];
    const contentWindow = { postMessage: (message: Posted, target: string) => target === originOf(id) && posted.push(message) };
    Object.defineProperty(element, "contentWindow", { get: () => contentWindow });
    Object.defineProperty(element, "src", { get: () => `${originOf(id)}/ext/${id}/ui/index.html` });
    element.getBoundingClientRect = () => ({ ...rect, left: rect.x, top: rect.y, right: rect.x + rect.width, bottom: rect.y + rect.height, toJSON: () => rect }) as DOMRect;
    document.body.append(element);
    placed.push({ element, rect });
    const app: InstalledApp = { manifest: { id, name: id } };
    const detach = attachNativeViewHost(element, app, deps);
    let requests = 0;
    return {
      element,
      posted,
      detach,
      /** Sends a request and gives what the host answered (undefined when it stayed silent). */
      async request(operation: string, data?: unknown): Promise<Posted | undefined> {
        const requestId = `${id}-${++requests}`;
        this.send(operation, data, requestId);
        await settle();
        return posted.find((message) => message.requestId === requestId);
      },
      send(operation: string, data: unknown, requestId: string) {
        host.dispatchEvent(Object.assign(new Event("message"), { data: { type: "zuvi:native-view", requestId, operation, data }, source: contentWindow, origin: originOf(id) }));
      },
      answerTo: (requestId: string) => posted.find((message) => message.requestId === requestId),
      reload: () => element.dispatchEvent(new Event("load")),
    };
  }

  return {
    shell,
    host,
    copied,
    frame,
    cover(element: Element | null) {
      covering = element;
    },
    signIn(next: string | null) {
      token = next;
      for (const listener of tokenListeners) listener();
    },
  };
}
