// The "me" view's collapsible section for the AI reception instructions of the user's devices.
import { Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { MAX_POLICY_BYTES } from "../sessions/receptionPolicy";
import { partText, receptionTexts } from "../texts/partTexts";
import type { FriendsController } from "../workspace/friendsController";

export function ReceptionInstructions(props: { controller: FriendsController }) {
  const policy = props.controller.receptionPolicy;
  const r = (key: keyof typeof receptionTexts) => partText(receptionTexts, currentLanguage(), key);
  const statusKey = () => policy.status();
  return (
    <details class="fc-reception">
      <summary class="fc-reception-title">{r("title")}</summary>
      <p class="text-xs text-muted">{r("hint")}</p>
      <label class="fc-field">
        <span>{r("policy")}</span>
        <textarea
          class="fc-input fc-reception-text"
          rows={6}
          maxLength={MAX_POLICY_BYTES}
          value={policy.text()}
          onInput={(event) => policy.edit(event.currentTarget.value)}
        />
      </label>
      <div class="fc-card-actions">
        <Show when={statusKey()}>
          {(key) => (
            <span class={key() === "saved" ? "text-xs text-muted" : "text-xs text-danger"} role={key() === "saved" ? "status" : "alert"}>
              {r(key())}
            </span>
          )}
        </Show>
        <button type="button" class="fc-button" disabled={policy.busy()} onClick={() => void policy.reset()}>
          {r("resetDefault")}
        </button>
        <button type="button" class="fc-button fc-button-primary" disabled={policy.busy() || policy.text().trim() === ""} onClick={() => void policy.save()}>
          {r("save")}
        </button>
      </div>
    </details>
  );
}
