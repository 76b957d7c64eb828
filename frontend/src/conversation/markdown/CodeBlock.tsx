// A fenced code block: language header, copy button, line numbers, and the body highlighted once
// the fence is closed.
import { createMemo, createResource, createSignal, onCleanup, Show, type JSX } from "solid-js";
import { copyText } from "../../foundation/bridge/copyText";
import { translate } from "../../foundation/i18n/translate";
import { codeThemeName, highlightCode } from "./highlight";

export interface CodeBlockProps {
  lang: string;
  code: string;
  closed: boolean;
}

const COPIED_MS = 1_500;

/** Lines of a code block: trailing newlines do not count, and there is at least one. */
export function codeLineCount(code: string): number {
  return Math.max(1, code.replace(/\n+$/, "").split("\n").length);
}

export function CodeBlock(props: CodeBlockProps): JSX.Element {
  const [copied, setCopied] = createSignal(false);
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(copiedTimer));

  const request = createMemo(
    () => (props.closed && props.lang !== "mermaid" ? { code: props.code, lang: props.lang, theme: codeThemeName() } : null),
    undefined,
    { equals: (a, b) => a === b || (!!a && !!b && a.code === b.code && a.lang === b.lang && a.theme === b.theme) },
  );
  const [highlighted] = createResource(request, ({ code, lang, theme }) => highlightCode(code, lang, theme));

  async function copy(): Promise<void> {
    if ((await copyText(props.code)) === null) return;
    setCopied(true);
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => setCopied(false), COPIED_MS);
  }

  const lines = () => Array.from({ length: codeLineCount(props.code) }, (_, index) => index + 1).join("\n");
  const current = () => (request() ? highlighted.latest ?? null : null);

  return (
    <div class="tovu-code-block" data-code-lang={props.lang || "text"} data-highlighted={current() ? "true" : "false"}>
      <div class="tovu-code-header">
        <span class="tovu-code-lang">{props.lang || "text"}</span>
        <button type="button" class="tovu-code-copy" onClick={() => void copy()}>
          {copied() ? translate("session.copied") : translate("common.copy")}
        </button>
      </div>
      <div class="tovu-code-body">
        <pre class="tovu-code-lines" aria-hidden="true">{lines()}</pre>
        <Show when={current()} fallback={<pre class="tovu-code-plain"><code>{props.code.replace(/\n+$/, "")}</code></pre>}>
          {(html) => <div class="tovu-code-highlighted" innerHTML={html()} />}
        </Show>
      </div>
    </div>
  );
}
