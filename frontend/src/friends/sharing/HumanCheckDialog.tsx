// The human-check dialog: a slider puzzle served by the daemon. It sits above every other layer
// (it opens from inside the share dialog); the focus starts on cancel and returns to the opener.
// Every way out but a passed check settles the request with nothing.
import { createSignal, onCleanup, onMount, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { ModalDialog } from "../../foundation/ui";
import { friendCommand } from "../bridge";
import { isPlainRecord } from "../protocol";
import { humanCheckTexts, partText } from "../texts/partTexts";
import {
  humanCheckRequest,
  PIECE_WIDTH,
  PUZZLE_HEIGHT,
  PUZZLE_WIDTH,
  readPuzzle,
  settleHumanCheck,
  SLIDER_MAX,
  type HumanCheckRequest,
  type Puzzle,
} from "./humanCheck";

/** Above the sign-in gate and the splash: the check answers a dialog the user is in right now. */
const TOP_LAYER = 100_001;
const percent = (value: number) => `${value}%`;

function HumanCheck(props: { request: HumanCheckRequest }) {
  const t = (key: keyof typeof humanCheckTexts) => partText(humanCheckTexts, currentLanguage(), key);
  const [puzzle, setPuzzle] = createSignal<Puzzle | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const [x, setX] = createSignal(0);
  const [message, setMessage] = createSignal<"unavailable" | "failed" | null>(null);
  let cancelButton: HTMLButtonElement | undefined;
  let loads = 0;
  let closed = false;
  const { purpose, target } = props.request;

  async function load(): Promise<void> {
    const run = ++loads;
    setLoading(true);
    setPuzzle(null);
    setX(0);
    setMessage(null);
    try {
      const found = readPuzzle(await friendCommand("human.begin", { purpose, target }));
      if (run !== loads || closed) return;
      setPuzzle(found);
      if (!found) setMessage("unavailable");
    } catch {
      if (run === loads && !closed) setMessage("unavailable");
    } finally {
      if (run === loads && !closed) setLoading(false);
    }
  }

  async function confirm(): Promise<void> {
    const shown = puzzle();
    if (!shown || busy()) return;
    setBusy(true);
    try {
      const answer = await friendCommand("human.verify", { purpose, target, id: shown.id, x: x() });
      const proof = isPlainRecord(answer) && typeof answer.proof === "string" && answer.proof !== "" ? answer.proof : null;
      if (closed) return;
      if (!proof) throw new Error("human_check_failed");
      settleHumanCheck(props.request.id, proof);
    } catch {
      if (closed) return;
      setPuzzle(null);
      setMessage("failed");
    } finally {
      if (!closed) setBusy(false);
    }
  }

  const close = () => settleHumanCheck(props.request.id, null);
  onMount(() => void load());
  onCleanup(() => {
    closed = true;
  });

  const status = () => {
    const problem = message();
    if (problem) return <p class="fc-human-status text-sm text-danger" role="alert">{t(problem)}</p>;
    return <p class="fc-human-status text-sm text-muted">{t(busy() ? "verifying" : "ready")}</p>;
  };

  return (
    <ModalDialog
      label={t("title")}
      onClose={close}
      zIndex={TOP_LAYER}
      widthClass="w-[360px]"
      initialFocus={() => cancelButton}
      trapFocus
      restoreFocus
    >
      <div class="fc-human-check flex flex-col gap-3" data-purpose={purpose}>
        <header class="flex items-center justify-between">
          <h2 class="text-base font-semibold">{t("title")}</h2>
          <button type="button" class="fc-link" aria-label={t("close")} title={t("close")} onClick={close}>
            ×
          </button>
        </header>
        <p class="text-sm text-muted">{t("instruction")}</p>
        <div class="fc-human-stage relative w-full overflow-hidden rounded bg-panel" style={{ "aspect-ratio": `${PUZZLE_WIDTH} / ${PUZZLE_HEIGHT}` }}>
          <Show
            when={puzzle()}
            fallback={<p class="grid h-full place-items-center text-sm text-muted">{t(loading() ? "loading" : "empty")}</p>}
          >
            {(shown) => (
              <>
                <img class="absolute inset-0 h-full w-full" src={shown().image} alt="" draggable={false} />
                <div
                  class="fc-human-piece absolute rounded-sm border-2 border-white shadow"
                  style={{
                    width: percent((PIECE_WIDTH / PUZZLE_WIDTH) * 100),
                    height: percent((PIECE_WIDTH / PUZZLE_HEIGHT) * 100),
                    top: "29.1667%",
                    left: percent((x() / PUZZLE_WIDTH) * 100),
                  }}
                />
              </>
            )}
          </Show>
        </div>
        <input
          class="fc-human-slider w-full"
          type="range"
          min="0"
          max={SLIDER_MAX}
          step="1"
          value={x()}
          aria-label={t("slider")}
          disabled={!puzzle() || busy()}
          onInput={(event) => setX(Number(event.currentTarget.value))}
        />
        {status()}
        <footer class="flex items-center justify-end gap-2">
          <button type="button" class="fc-button" disabled={loading() || busy()} onClick={() => void load()}>
            {t("refresh")}
          </button>
          <button type="button" class="fc-button" ref={(element) => (cancelButton = element)} onClick={close}>
            {t("cancel")}
          </button>
          <button type="button" class="fc-button fc-button-primary" disabled={!puzzle() || busy()} onClick={() => void confirm()}>
            {t("confirm")}
          </button>
        </footer>
      </div>
    </ModalDialog>
  );
}

// One host shows the check even when several workspaces are mounted.
const [hosts, setHosts] = createSignal<number[]>([]);
let nextHost = 0;

/** Renders the open human check; every friends workspace mounts one, the first one shows it. */
export function HumanCheckHost() {
  const id = ++nextHost;
  setHosts((all) => [...all, id]);
  onCleanup(() => setHosts((all) => all.filter((host) => host !== id)));
  return (
    <Show when={hosts()[0] === id && humanCheckRequest()} keyed>
      {(request) => <HumanCheck request={request} />}
    </Show>
  );
}
