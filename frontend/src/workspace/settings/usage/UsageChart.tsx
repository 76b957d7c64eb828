// The trend chart: tokens per day in a 600 × 220 drawing, as a line or as bars, on an axis that
// ends at the next round number above the largest day, with four grid lines.
import { For, Show, type JSX } from "solid-js";
import { niceAxisMax } from "./usageFigures";

export const CHART_WIDTH = 600;
export const CHART_HEIGHT = 220;
const PAD = { left: 48, right: 12, top: 12, bottom: 26 };
const GRID_LINES = 4;

const compact = (value: number) => (value >= 1_000_000 ? `${+(value / 1_000_000).toFixed(1)}M` : value >= 1000 ? `${+(value / 1000).toFixed(1)}k` : String(+value.toFixed(2)));

export function UsageChart(props: { points: Array<{ label: string; tokens: number }>; kind: "line" | "bar" }): JSX.Element {
  const axisMax = () => niceAxisMax(Math.max(0, ...props.points.map((point) => point.tokens)));
  const plotWidth = CHART_WIDTH - PAD.left - PAD.right;
  const plotHeight = CHART_HEIGHT - PAD.top - PAD.bottom;
  const step = () => plotWidth / Math.max(1, props.points.length);
  const x = (index: number) => PAD.left + step() * (index + 0.5);
  const y = (value: number) => PAD.top + plotHeight * (1 - value / axisMax());
  const path = () => props.points.map((point, index) => `${index ? "L" : "M"}${x(index).toFixed(1)},${y(point.tokens).toFixed(1)}`).join(" ");
  // Labels under at most about eight days, so a month stays readable.
  const labelEvery = () => Math.max(1, Math.ceil(props.points.length / 8));
  return (
    <svg viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} width={CHART_WIDTH} height={CHART_HEIGHT} class="h-auto max-w-full" role="img" data-usage-chart={props.kind} data-axis-max={axisMax()}>
      <For each={Array.from({ length: GRID_LINES }, (_, index) => index + 1)}>
        {(line) => {
          const value = () => (axisMax() * line) / GRID_LINES;
          return (
            <g data-grid-line="">
              <line x1={PAD.left} x2={CHART_WIDTH - PAD.right} y1={y(value())} y2={y(value())} class="stroke-panel-3" stroke-dasharray="3 3" />
              <text x={PAD.left - 6} y={y(value()) + 4} text-anchor="end" class="fill-muted text-[10px]">
                {compact(value())}
              </text>
            </g>
          );
        }}
      </For>
      <line x1={PAD.left} x2={CHART_WIDTH - PAD.right} y1={y(0)} y2={y(0)} class="stroke-panel-3" />
      <Show
        when={props.kind === "line"}
        fallback={
          <For each={props.points}>
            {(point, index) => (
              <rect x={x(index()) - step() * 0.3} width={step() * 0.6} y={y(point.tokens)} height={Math.max(0, y(0) - y(point.tokens))} rx="2" class="fill-accent" data-bar={point.tokens} />
            )}
          </For>
        }
      >
        <path d={path()} fill="none" class="stroke-accent" stroke-width="2" />
        <For each={props.points}>{(point, index) => <circle cx={x(index())} cy={y(point.tokens)} r="2.5" class="fill-accent" />}</For>
      </Show>
      <For each={props.points}>
        {(point, index) => (
          <Show when={index() % labelEvery() === 0}>
            <text x={x(index())} y={CHART_HEIGHT - 8} text-anchor="middle" class="fill-muted text-[10px]">
              {point.label}
            </text>
          </Show>
        )}
      </For>
    </svg>
  );
}
