// Checks agent-written SVG markup with a small tokenizer of our own: the markup is never parsed
// into the page, so nothing in it can run or fetch before it is known to be plain drawing.
const MAX_MARKUP = 32_768;
const SVG_NS = "http://www.w3.org/2000/svg";

const ELEMENTS = new Set([
  "svg", "g", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "text", "tspan", "title", "desc", "defs",
  "linearGradient", "radialGradient", "stop", "clipPath", "mask",
]);

const ATTRIBUTES = new Set([
  "xmlns", "viewBox", "width", "height", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "d", "points", "fill",
  "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "fill-rule", "clip-rule",
  "opacity", "fill-opacity", "stroke-opacity", "transform", "id", "font-size", "font-family", "font-weight", "text-anchor",
  "dominant-baseline", "dx", "dy", "rotate", "gradientUnits", "gradientTransform", "offset", "stop-color", "stop-opacity",
  "clip-path", "mask", "preserveAspectRatio", "aria-label", "role",
]);

// Control characters other than tab, newline and carriage return.
const CONTROL = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;
const SCHEMES = /javascript:|data:|http:|https:|\/\//i;
const URL_CALL = /url\s*\(/gi;
const LOCAL_URL = /^url\(#[A-Za-z0-9_.-]+\)$/;
const NAME = /^[A-Za-z][A-Za-z0-9_.:-]*/;
const ATTRIBUTE = /^([^\s=/>"']+)\s*=\s*("([^"]*)"|'([^']*)')/;

function valueAllowed(name: string, value: string): boolean {
  if (/[<&\\]/.test(value)) return false;
  if (name === "xmlns") return value === SVG_NS;
  if (SCHEMES.test(value) || value.includes(":")) return false;
  // Every url(...) must be exactly a reference to an element of this drawing.
  for (const match of value.matchAll(URL_CALL)) {
    const rest = value.slice(match.index);
    const end = rest.indexOf(")");
    if (end < 0 || !LOCAL_URL.test(rest.slice(0, end + 1).replace(/\s+(?=\()/, ""))) return false;
  }
  return true;
}

/** Whether the markup is a single, plain SVG drawing of the allowed elements and attributes. */
export function isSafeSvg(markup: unknown): boolean {
  if (typeof markup !== "string" || markup.length > MAX_MARKUP || CONTROL.test(markup)) return false;
  let at = markup.length - markup.trimStart().length;
  if (!markup.startsWith("<svg", at)) return false;
  const open: string[] = [];
  let roots = 0;
  while (at < markup.length) {
    const lt = markup.indexOf("<", at);
    const textEnd = lt < 0 ? markup.length : lt;
    // Text is allowed only inside the root, and outside it only white space.
    if (open.length === 0 && markup.slice(at, textEnd).trim() !== "") return false;
    if (open.length > 0 && /[>&]/.test(markup.slice(at, textEnd))) return false;
    if (lt < 0) break;
    at = lt + 1;
    const closing = markup[at] === "/";
    if (closing) at++;
    const name = NAME.exec(markup.slice(at))?.[0];
    if (!name || !ELEMENTS.has(name)) return false;
    at += name.length;
    if (closing) {
      const end = /^\s*>/.exec(markup.slice(at));
      if (!end || open.pop() !== name) return false;
      at += end[0].length;
      continue;
    }
    if (open.length === 0) {
      if (name !== "svg" || ++roots > 1) return false;
    }
    const seen = new Set<string>();
    for (;;) {
      const space = /^\s*/.exec(markup.slice(at))![0];
      at += space.length;
      if (markup.startsWith("/>", at)) { at += 2; break; }
      if (markup[at] === ">") { at += 1; open.push(name); break; }
      if (space === "") return false;
      const attribute = ATTRIBUTE.exec(markup.slice(at));
      if (!attribute) return false;
      const attributeName = attribute[1] ?? "";
      const value = attribute[3] ?? attribute[4] ?? "";
      if (!ATTRIBUTES.has(attributeName) || seen.has(attributeName) || !valueAllowed(attributeName, value)) return false;
      seen.add(attributeName);
      at += attribute[0].length;
    }
    if (open.length === 0 && roots === 1 && name === "svg" && markup.slice(at).trim() !== "") return false;
  }
  return roots === 1 && open.length === 0;
}
