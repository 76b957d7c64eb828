// A long scrolling list of market images, as the apps page shows them: each row 130 px high in a
// 600 px scroller, its image lazy; every state change and error is logged by row.
import { For } from "solid-js";
import { MarketImage, type MarketImageState } from "../../../src/apps";
import { conversation } from "./conversationHarness";

export interface MarketImageRow {
  src: string;
  loading?: "lazy" | "eager";
}

const log: Array<{ row: number; state: MarketImageState | "error" }> = [];

export const marketImages = {
  log: () => [...log],
  scrollTo(top: number): void {
    document.querySelector("[data-testid=market-image-list]")!.scrollTop = top;
  },
};

conversation.registerView("marketImages", (props) => (
  <div class="bg-canvas text-fg" data-testid="market-image-list" style={{ height: "600px", overflow: "auto" }}>
    <For each={props.rows as MarketImageRow[]}>
      {(row, index) => (
        <div data-row={index()} style={{ height: "130px", display: "flex", "align-items": "center", gap: "12px", padding: "0 12px" }}>
          <MarketImage
            src={row.src}
            alt={`row ${index()}`}
            loading={row.loading ?? "lazy"}
            class="h-16 w-16 rounded-lg"
            onStateChange={(state) => void log.push({ row: index(), state })}
            onError={() => void log.push({ row: index(), state: "error" })}
          />
          <span>{row.src}</span>
        </div>
      )}
    </For>
  </div>
));
