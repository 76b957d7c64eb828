// The icon of a tool by its name (one per family; MCP tools share one, unknown tools the wrench).
import type { JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import Brain from "lucide-solid/icons/brain";
import Bug from "lucide-solid/icons/bug";
import Code from "lucide-solid/icons/code";
import FileText from "lucide-solid/icons/file-text";
import GitPullRequest from "lucide-solid/icons/git-pull-request";
import Globe from "lucide-solid/icons/globe";
import Flag from "lucide-solid/icons/flag";
import ImageIcon from "lucide-solid/icons/image";
import ListTodo from "lucide-solid/icons/list-todo";
import MessageCircleQuestion from "lucide-solid/icons/message-circle-question-mark";
import Monitor from "lucide-solid/icons/monitor";
import Network from "lucide-solid/icons/network";
import Pencil from "lucide-solid/icons/pencil";
import Plug from "lucide-solid/icons/plug";
import Radio from "lucide-solid/icons/radio";
import Search from "lucide-solid/icons/search";
import Sparkles from "lucide-solid/icons/sparkles";
import SquareTerminal from "lucide-solid/icons/square-terminal";
import Wrench from "lucide-solid/icons/wrench";

type Icon = (props: { size?: number; class?: string }) => JSX.Element;

const FAMILIES: Array<[readonly string[], Icon]> = [
  [["read"], FileText],
  [["grep", "glob", "ast_grep", "web_search"], Search],
  [["bash", "eval"], SquareTerminal],
  [["write", "edit", "ast_edit"], Pencil],
  [["retain", "recall", "reflect", "learn", "memory_edit"], Brain],
  [["manage_skill"], Sparkles],
  [["task"], Network],
  [["todo"], ListTodo],
  [["checkpoint", "rewind"], Flag],
  [["browser"], Globe],
  [["computer"], Monitor],
  [["github"], GitPullRequest],
  [["inspect_image"], ImageIcon],
  [["lsp"], Code],
  [["debug"], Bug],
  [["hub"], Radio],
  [["ask"], MessageCircleQuestion],
];

const BY_NAME = new Map<string, Icon>(FAMILIES.flatMap(([names, icon]) => names.map((name) => [name, icon] as const)));

export function toolIconOf(tool: string | undefined): Icon {
  if (!tool) return Wrench;
  if (tool.startsWith("mcp__")) return Plug;
  return BY_NAME.get(tool) ?? Wrench;
}

export function ToolIcon(props: { tool: string | undefined; size?: number; class?: string }): JSX.Element {
  return <Dynamic component={toolIconOf(props.tool)} size={props.size ?? 14} class={`shrink-0 ${props.class ?? ""}`} />;
}
