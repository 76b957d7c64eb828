// A highlight that sweeps once across an element's text (an app link pressed in the composer):
// at most 8 at once, restoring every style it changed.

interface RunningWave {
  finish(): void;
}

const running: RunningWave[] = [];
const MAX_WAVES = 8;
const MAX_TEXT_NODES = 48;

type Rgb = [number, number, number];

function parseRgb(color: string): Rgb | null {
  const match = /rgba?\(\s*(\d+)[,\s]+(\d+)[,\s]+(\d+)/.exec(color);
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : null;
}

const near = (a: Rgb, b: Rgb, limit: number) => a.every((value, index) => Math.abs(value - b[index]!) <= limit);
const mix = (from: Rgb, to: Rgb, amount: number): Rgb => from.map((value, index) => Math.round(value + (to[index]! - value) * amount)) as Rgb;

function themeColor(name: string, element: Element): Rgb | null {
  const probe = document.createElement("span");
  probe.style.color = `var(${name})`;
  element.appendChild(probe);
  const color = parseRgb(getComputedStyle(probe).color);
  probe.remove();
  return color;
}

/** The sweep colour for text of colour `text`. */
export function waveColor(text: Rgb, foreground: Rgb | null, accent: Rgb | null): Rgb {
  let chosen = foreground ?? accent ?? [255, 255, 255];
  if (foreground && near(foreground, text, 40) && accent) chosen = accent;
  if (near(chosen, text, 30)) chosen = text[0] + text[1] + text[2] > 480 ? [0, 0, 0] : [255, 255, 255];
  return mix(text, chosen, 0.82);
}

function textHolders(element: HTMLElement): HTMLElement[] {
  const holders = [element];
  for (const child of element.querySelectorAll<HTMLElement>("*")) {
    if (holders.length > MAX_TEXT_NODES) break;
    if ([...child.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim())) holders.push(child);
  }
  return holders;
}

export function playTextWave(element: HTMLElement): void {
  while (running.length >= MAX_WAVES) running.shift()!.finish();
  const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
  const text = parseRgb(getComputedStyle(element).color) ?? [128, 128, 128];
  const [r, g, b] = waveColor(text, themeColor("--ma-fg", element), themeColor("--ma-accent", element));
  const highlight = `rgb(${r}, ${g}, ${b})`;
  const base = `rgb(${text.join(", ")})`;
  const holders = textHolders(element);
  const saved = holders.map((holder) => holder.getAttribute("style"));
  const animations: Animation[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wave: RunningWave = {
    finish() {
      if (timer) clearTimeout(timer);
      for (const animation of animations) animation.cancel();
      holders.forEach((holder, index) => {
        const style = saved[index];
        if (style === null || style === undefined) holder.removeAttribute("style");
        else holder.setAttribute("style", style);
      });
      const at = running.indexOf(wave);
      if (at >= 0) running.splice(at, 1);
    },
  };
  running.push(wave);
  const canAnimate = typeof element.animate === "function";
  if (reduced || !canAnimate) {
    for (const holder of holders) holder.style.color = highlight;
    timer = setTimeout(() => wave.finish(), 160);
    return;
  }
  for (const holder of holders) {
    Object.assign(holder.style, {
      backgroundImage: `linear-gradient(100deg, ${base} 0%, ${base} 27.5%, ${highlight} 50%, ${base} 72.5%, ${base} 100%)`,
      backgroundSize: "245% 100%",
      backgroundClip: "text",
      webkitBackgroundClip: "text",
      color: "transparent",
    });
    animations.push(holder.animate(
      [{ backgroundPosition: "50% 0" }, { backgroundPosition: "-40% 0", offset: 0.66 }, { backgroundPosition: "-100% 0" }],
      { duration: 540, easing: "linear" },
    ));
  }
  timer = setTimeout(() => wave.finish(), 540);
}
