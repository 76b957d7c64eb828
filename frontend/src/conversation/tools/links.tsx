// Links inside tool cards: a file path (opens the file, its context menu on a right click or the
// menu key) and a web address (opened through the link opener, http(s) only).
import { Show, type JSX } from "solid-js";
import { openHttp } from "../markdown/interactions";
import { linkOpenerSeam } from "../seams/conversationSeams";
import { linkKind } from "../links/linkKinds";
import { workspacePath } from "./toolValues";

export interface PathLinkProps {
  path: string;
  line?: number;
  workspace?: string | null;
  /** Cut from the start when it does not fit (the end of a path says most). */
  truncate?: boolean;
  class?: string;
}

export function PathLink(props: PathLinkProps): JSX.Element {
  const resolved = () => workspacePath(props.path, props.workspace);
  const open = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (linkKind(props.path) === "http") return void openHttp(props.path);
    void linkOpenerSeam.get().openPathWithFeedback(resolved());
  };
  const menuAt = (x: number, y: number) => linkOpenerSeam.get().showFileLinkMenu(resolved(), x, y, props.line);
  return (
    <a
      href={resolved()}
      class={`tovu-tool-path cursor-pointer text-accent hover:underline ${props.truncate ? "tovu-truncate-start" : ""} ${props.class ?? ""}`}
      title={resolved()}
      data-tool-path={resolved()}
      data-tool-line={props.line}
      onClick={open}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        menuAt(event.clientX, event.clientY);
      }}
      onKeyDown={(event) => {
        if (event.key !== "ContextMenu" && !(event.shiftKey && event.key === "F10")) return;
        event.preventDefault();
        const box = event.currentTarget.getBoundingClientRect();
        menuAt(box.left, box.bottom);
      }}
    >
      <bdi>{props.path}</bdi>
      <Show when={props.line}>{`:${props.line}`}</Show>
    </a>
  );
}

export function UrlLink(props: { url: string; label?: string; class?: string }): JSX.Element {
  return (
    <a
      href={props.url}
      class={`tovu-tool-url cursor-pointer break-all text-accent hover:underline ${props.class ?? ""}`}
      title={props.url}
      data-tool-url={props.url}
      onClick={(event) => {
        event.preventDefault();
        event.stopPropagation();
        void openHttp(props.url);
      }}
      onAuxClick={(event) => event.preventDefault()}
    >
      {props.label || props.url}
    </a>
  );
}
