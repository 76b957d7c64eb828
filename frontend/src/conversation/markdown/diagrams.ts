// Diagrams through mermaid, loaded on first use and drawn in one off-screen host element.
import type { Mermaid } from "mermaid";
import { sanitizeTrusted } from "./sanitize";

const HOST_ID = "tovu-mmd-offscreen-host";

let mermaid: Promise<Mermaid> | null = null;
let nextId = 0;

function loadMermaid(): Promise<Mermaid> {
  mermaid ??= import("mermaid").then(({ default: engine }) => {
    engine.initialize({
      startOnLoad: false,
      securityLevel: "strict",
      suppressErrorRendering: true,
      theme: "dark",
      themeVariables: {
        background: "#282830",
        primaryColor: "#31313b",
        primaryTextColor: "#ededf2",
        primaryBorderColor: "#a855f7",
        secondaryColor: "#212128",
        tertiaryColor: "#212128",
        lineColor: "#9b9ba8",
        textColor: "#ededf2",
        fontFamily: "inherit",
      },
    });
    return engine;
  });
  mermaid.catch(() => (mermaid = null));
  return mermaid;
}

/** The off-screen element diagrams are laid out in (made again when something removed it). */
function offscreenHost(): HTMLElement {
  const existing = document.getElementById(HOST_ID);
  if (existing?.isConnected) return existing;
  const host = document.createElement("div");
  host.id = HOST_ID;
  host.setAttribute("aria-hidden", "true");
  host.style.cssText = "position:fixed;left:-100000px;top:0;pointer-events:none;";
  document.body.appendChild(host);
  return host;
}

/** "block" diagrams refuse some shape names in labels; the retry drops them. */
export function withoutShapes(source: string): string {
  return source.replace(/\[([^\]]*)\]/g, (_whole, label: string) => `[${label.replace(/\s*shape:\s*[\w-]+\s*/g, " ").trim()}]`);
}

async function draw(engine: Mermaid, source: string): Promise<string> {
  const id = `tovu-mmd-${nextId++}`;
  try {
    const { svg } = await engine.render(id, source, offscreenHost());
    return svg;
  } finally {
    document.getElementById(id)?.remove();
    document.getElementById(`d${id}`)?.remove();
  }
}

/** The diagram's sanitised SVG; rejects with mermaid's error. */
export async function renderDiagram(source: string): Promise<string> {
  const engine = await loadMermaid();
  let svg: string;
  try {
    svg = await draw(engine, source);
  } catch (error) {
    if (!/^\s*block(?:-beta)?\b/.test(source)) throw error;
    svg = await draw(engine, withoutShapes(source));
  }
  return sanitizeTrusted(svg);
}
