// The body of a tool card, per tool: what was asked (command, query, path, arguments) and what
// came back (output, diff, matches, links, images). Unknown tools show their argument rows and
// their result.
import { For, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { summarizeAsk } from "../ask/summary";
import { isRecord } from "../session/engineEvent";
import type { ToolRecord } from "../session/records";
import { ArgList } from "./ArgList";
import { DiffBlock } from "./DiffBlock";
import { diffOfCall } from "./diff";
import { HubLineView } from "./HubLineView";
import { PathLink, UrlLink } from "./links";
import { OutputBlock } from "./OutputBlock";
import { ResultImage } from "./ResultImage";
import { ResultView } from "./ResultView";
import { resultText } from "./resultText";
import { bashJobId, exitCodeOf, globFiles, lspItems, resultImages, resultLink, searchMatches, webResults, type LocatedLine } from "./structured";
import { argList, argRows } from "./toolValues";

export interface ToolBodyProps {
  record: ToolRecord;
  workspace?: string | null;
  /** The answer of the question request an "ask" call raised, when its result does not say. */
  interactionAnswer?: unknown;
}

const argsOf = (record: ToolRecord): Record<string, unknown> => (isRecord(record.args) ? record.args : {});
const str = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

function Located(props: { items: readonly LocatedLine[]; workspace?: string | null }): JSX.Element {
  return (
    <div class="tovu-matches flex flex-col font-mono text-xs">
      <For each={props.items}>
        {(item) => (
          <div class="flex min-w-0 gap-2">
            <Show when={item.path}>{(path) => <PathLink path={path()} line={item.line} workspace={props.workspace} class="shrink-0" />}</Show>
            <span class="min-w-0 truncate text-muted">{item.text}</span>
          </div>
        )}
      </For>
    </div>
  );
}

function Images(props: { result: unknown }): JSX.Element {
  return (
    <Show when={resultImages(props.result).length > 0}>
      <div class="flex flex-wrap gap-2"><For each={resultImages(props.result)}>{(src) => <ResultImage src={src} />}</For></div>
    </Show>
  );
}

function ExitBadge(props: { record: ToolRecord }): JSX.Element {
  const code = () => (props.record.status === "error" ? null : exitCodeOf(props.record.result));
  return (
    <Show when={code() !== null}>
      <span
        class={`tovu-exit-code rounded px-1.5 font-mono text-[11px] ${code() === 0 ? "bg-success/15 text-success" : "bg-danger/15 text-danger"}`}
        title={translate("session.tool.exitCode")}
        data-exit-code={code()!}
      >
        {code()}
      </span>
    </Show>
  );
}

function askOutcomeText(outcome: string): string {
  switch (outcome) {
    case "cancelled": return translate("session.question.cancelled");
    case "timed_out": return translate("session.question.timedOut");
    case "error": return translate("session.tool.failed");
    case "redirected": return translate("session.question.redirected");
    default: return translate("session.question.resultUnavailable");
  }
}

function interactionAnswerText(answer: unknown): string {
  if (Array.isArray(answer)) return answer.map(str).join("、");
  if (isRecord(answer) && Array.isArray(answer.answers)) {
    return answer.answers
      .filter(isRecord)
      .map((item) => [...(Array.isArray(item.selectedOptions) ? item.selectedOptions.map(str) : []), str(item.customInput)].filter(Boolean).join("、"))
      .join("; ");
  }
  return str(answer);
}

function AskBody(props: ToolBodyProps): JSX.Element {
  const summary = () => summarizeAsk(props.record.args, props.record.result, props.record.status);
  const question = () => {
    const questions = argsOf(props.record).questions;
    const texts = Array.isArray(questions) ? questions.map((q) => (isRecord(q) ? str(q.question) : str(q))).filter(Boolean) : [];
    return texts.length ? texts.join("\n") : str(argsOf(props.record).question);
  };
  const answer = () => summary().preview ?? (props.interactionAnswer !== undefined ? interactionAnswerText(props.interactionAnswer) : "");
  const answered = () => summary().outcome === "answered" && answer() !== "";
  const status = () => (props.record.status === "running" || summary().outcome === "answered" ? "" : askOutcomeText(summary().outcome));
  return (
    <div class="flex flex-col gap-1 text-sm">
      <Show when={question()}><div class="whitespace-pre-wrap">{question()}</div></Show>
      <Show when={answered()}>
        <div class="flex gap-2"><span class="text-success">{translate("session.tool.answered")}</span><span class="whitespace-pre-wrap">{answer()}</span></div>
      </Show>
      <Show when={status()}>
        <div class="text-xs text-muted" data-ask-status>
          {status()}
          <Show when={summary().outcome === "timed_out" && summary().preview}>{` · ${summary().preview}`}</Show>
        </div>
      </Show>
      <Show when={!question() && !answered() && !status()}><ResultView record={props.record} /></Show>
    </div>
  );
}

export function ToolBody(props: ToolBodyProps): JSX.Element {
  const tool = () => props.record.tool ?? "";
  const a = () => argsOf(props.record);
  const text = () => resultText(props.record);
  const result = () => props.record.result;
  const failed = () => props.record.status === "error";
  return (
    <div class="tovu-tool-body flex flex-col gap-2" data-tool-body={tool()}>
      <Switch fallback={<><ArgList rows={argRows(tool(), a())} /><ResultView record={props.record} /></>}>
        <Match when={tool() === "read"}>
          <Show when={a().offset !== undefined || a().limit !== undefined}>
            <div class="text-xs text-muted">{[a().offset !== undefined ? `offset ${str(a().offset)}` : "", a().limit !== undefined ? `limit ${str(a().limit)}` : ""].filter(Boolean).join(" · ")}</div>
          </Show>
          <ResultView record={props.record} lineNumbers={typeof a().offset === "number" && (a().offset as number) >= 1 ? (a().offset as number) : true} />
        </Match>
        <Match when={tool() === "write" || tool() === "create" || tool() === "create_file"}>
          <Show when={typeof a().content === "string"}>
            <div class="text-xs text-muted">{translate("session.tool.writtenLines", { count: (a().content as string).split("\n").length })}</div>
          </Show>
          <ResultView record={props.record} />
        </Match>
        <Match when={tool() === "edit" || tool() === "ast_edit"}>
          <Show when={tool() === "ast_edit" && str(a().pattern)}><div class="font-mono text-xs text-muted">{str(a().pattern)}</div></Show>
          <Show when={!failed() && diffOfCall(props.record, text())} fallback={<ResultView record={props.record} />}>
            {(lines) => <DiffBlock lines={lines()} />}
          </Show>
        </Match>
        <Match when={tool() === "grep" || tool() === "ast_grep"}>
          <ArgList rows={argList(a())} />
          <Show when={!failed() && searchMatches(result(), text())} fallback={<ResultView record={props.record} />}>
            {(items) => <Located items={items()} workspace={props.workspace} />}
          </Show>
        </Match>
        <Match when={tool() === "glob"}>
          <ArgList rows={argList(a())} />
          <Show when={!failed() && globFiles(result(), text()).length > 0} fallback={<ResultView record={props.record} />}>
            <Located items={globFiles(result(), text()).map((path) => ({ path, text: "" }))} workspace={props.workspace} />
          </Show>
        </Match>
        <Match when={tool() === "bash"}>
          <div class="flex items-start gap-2">
            <pre class="min-w-0 flex-1 whitespace-pre-wrap break-all font-mono text-xs"><span class="text-muted">$ </span>{str(a().command)}</pre>
            <ExitBadge record={props.record} />
          </div>
          <Show when={bashJobId(result(), a())}>
            {(id) => <div class="text-xs text-muted" data-job-id={id()}>{translate("session.tool.jobId", { id: id() })}</div>}
          </Show>
          <ResultView record={props.record} terminal />
        </Match>
        <Match when={tool() === "eval"}>
          <div class="text-xs text-muted">{str(a().lang ?? a().language) || "code"}</div>
          <OutputBlock text={str(a().code)} />
          <ResultView record={props.record} terminal />
        </Match>
        <Match when={tool() === "debug"}>
          <ArgList rows={argList(a())} />
          <ResultView record={props.record} />
        </Match>
        <Match when={tool() === "hub"}>
          <HubLineView record={props.record} />
        </Match>
        <Match when={tool() === "ask"}>
          <AskBody {...props} />
        </Match>
        <Match when={tool() === "web_search"}>
          <div class="text-xs"><span class="text-muted">query </span>{str(a().query)}</div>
          <Show when={!failed() && webResults(result())} fallback={<ResultView record={props.record} />}>
            {(items) => (
              <ul class="flex flex-col gap-1.5 text-xs">
                <For each={items()}>
                  {(item) => (
                    <li class="flex flex-col">
                      <UrlLink url={item.url} label={item.title || item.url} class="font-medium" />
                      <span class="truncate text-muted">{item.url}</span>
                      <Show when={item.snippet}><span class="line-clamp-2">{item.snippet}</span></Show>
                    </li>
                  )}
                </For>
              </ul>
            )}
          </Show>
        </Match>
        <Match when={tool() === "browser" || tool() === "computer"}>
          <div class="flex flex-wrap items-center gap-2 text-xs">
            <Show when={str(a().action)}><span class="font-medium">{str(a().action)}</span></Show>
            <Show when={/^https?:\/\//i.test(str(a().url))}><UrlLink url={str(a().url)} /></Show>
          </div>
          <ResultView record={props.record} />
          <Images result={result()} />
        </Match>
        <Match when={tool() === "github"}>
          <ArgList rows={argList(a())} />
          <Show when={/^https?:\/\//i.test(resultLink(result()))}><UrlLink url={resultLink(result())} class="text-xs" /></Show>
          <ResultView record={props.record} />
        </Match>
        <Match when={tool() === "inspect_image"}>
          <Show when={str(a().path)}><div class="text-xs"><PathLink path={str(a().path)} workspace={props.workspace} /></div></Show>
          <Images result={result()} />
          <ResultView record={props.record} />
        </Match>
        <Match when={tool() === "lsp"}>
          <ArgList rows={argList(a())} />
          <Show when={!failed() && lspItems(result())} fallback={<ResultView record={props.record} />}>
            {(items) => <Located items={items()} workspace={props.workspace} />}
          </Show>
        </Match>
        <Match when={tool().startsWith("mcp__")}>
          <OutputBlock text={JSON.stringify(a(), null, 2)} />
          <ResultView record={props.record} />
        </Match>
      </Switch>
    </div>
  );
}
