// Small marks an app shows both on its card and in its details.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { MarketItem } from "../api/market";
import type { Feedback } from "./pageActions";

/** "Mobile" for apps tagged "mobile". */
export function MobileBadge(props: { item: MarketItem }): JSX.Element {
  return (
    <Show when={Array.isArray(props.item.tags) && props.item.tags.includes("mobile")}>
      <span class="shrink-0 rounded bg-panel-2 px-1 text-[11px]" title={translate("apps.mobile.hint")}>
        {translate("apps.mobile.badge")}
      </span>
    </Show>
  );
}

/** The outcome of the app's last action. */
export function FeedbackLine(props: { feedback: Feedback | undefined }): JSX.Element {
  return (
    <Show when={props.feedback}>
      {(note) => (
        <p class={`text-[11px] ${note().type === "error" ? "text-danger" : "text-accent"}`} data-app-feedback={note().type}>
          {note().message}
        </p>
      )}
    </Show>
  );
}
