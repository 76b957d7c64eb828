// The card of one timeline marker other than questions and permissions, by its kind.
import { createMemo, Match, Show, Switch, type JSX } from "solid-js";
import type { SessionRuntimeStore } from "../session/sessionRuntimeStore";
import { workspacePath } from "../tools/toolValues";
import { CompactionCard } from "./CompactionCard";
import { ErrorCard, type ErrorCardController } from "./ErrorCard";
import { NoticeCard } from "./NoticeCard";
import { BranchSummaryCard, CommandCard, FallbackCard, MetaLine, RulesLine } from "./smallCards";
import { TodoCard } from "./TodoCard";

export interface MarkerCardProps {
  store: SessionRuntimeStore;
  markerId: string;
  hiddenJobIndexes?: readonly number[];
  controller?: ErrorCardController | null;
}

export function MarkerCard(props: MarkerCardProps): JSX.Element {
  const marker = createMemo(() => props.store.useMarker(props.markerId), undefined, { equals: false });
  const workspace = () => {
    const value = props.store.meta()?.workspace;
    return typeof value === "string" ? value : null;
  };
  const fromMessage = () => {
    const id = marker()?.fromMessageId;
    return typeof id === "string" && props.store.getMessage(id) ? id : null;
  };
  return (
    <Show when={marker()}>
      {(found) => (
        <Switch>
          <Match when={found().kind === "error"}><ErrorCard store={props.store} markerId={props.markerId} controller={props.controller} /></Match>
          <Match when={found().kind === "compaction"}>
            <CompactionCard
              sessionId={props.store.sessionId}
              reason={found().reason}
              tokensBefore={found().tokensBefore}
              tokensAfter={found().tokensAfter}
              shortSummary={found().shortSummary}
              summary={found().summary}
              archiveId={found().historyId}
            />
          </Match>
          <Match when={found().kind === "branch"}><BranchSummaryCard summary={found().summary} details={found().details} fromMessageId={fromMessage()} /></Match>
          <Match when={found().kind === "notice"}>
            <NoticeCard marker={found()} hiddenJobIndexes={props.hiddenJobIndexes} resolvePath={(path) => workspacePath(path, workspace())} />
          </Match>
          <Match when={found().kind === "meta"}><MetaLine marker={found()} /></Match>
          <Match when={(found().kind as string) === "todo"}><TodoCard store={props.store} markerId={props.markerId} todos={found().todos} /></Match>
          <Match when={found().kind === "command"}><CommandCard command={found().command} output={found().output} /></Match>
          <Match when={found().kind === "ttsr"}><RulesLine rules={found().rules} /></Match>
          <Match when={found().kind === "fallback"}><FallbackCard label={found().label} data={found().data} /></Match>
        </Switch>
      )}
    </Show>
  );
}
