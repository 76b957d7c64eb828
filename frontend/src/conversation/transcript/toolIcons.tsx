// The icon of a tool by its name (thinking steps get the brain); unknown tools share one icon.
import type { JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import Brain from "lucide-solid/icons/brain";
import BrainCircuit from "lucide-solid/icons/brain-circuit";
import Bot from "lucide-solid/icons/bot";
import Bug from "lucide-solid/icons/bug";
import CircleHelp from "lucide-solid/icons/circle-question-mark";
import Code from "lucide-solid/icons/code";
import FileText from "lucide-solid/icons/file-text";
import GitBranch from "lucide-solid/icons/git-branch";
import Globe from "lucide-solid/icons/globe";
import History from "lucide-solid/icons/clock-arrow-left";
import Image from "lucide-solid/icons/image";
import ListTodo from "lucide-solid/icons/list-todo";
import Monitor from "lucide-solid/icons/monitor";
import Network from "lucide-solid/icons/network";
import Plug from "lucide-solid/icons/plug";
import Search from "lucide-solid/icons/search";
import SquarePen from "lucide-solid/icons/square-pen";
import Terminal from "lucide-solid/icons/terminal";
import WandSparkles from "lucide-solid/icons/wand-sparkles";
import Wrench from "lucide-solid/icons/wrench";

type Icon = (props: { class?: string; "aria-hidden"?: "true" }) => JSX.Element;

const BY_NAME: Record<string, Icon> = {
  read: FileText,
  grep: Search, glob: Search, ast_grep: Search, web_search: Search,
  bash: Terminal, eval: Terminal,
  write: SquarePen, edit: SquarePen, ast_edit: SquarePen,
  retain: BrainCircuit, recall: BrainCircuit, reflect: BrainCircuit, learn: BrainCircuit, memory_edit: BrainCircuit,
  manage_skill: WandSparkles,
  task: Bot,
  todo: ListTodo,
  checkpoint: History, rewind: History,
  browser: Globe,
  computer: Monitor,
  github: GitBranch,
  inspect_image: Image,
  lsp: Code,
  debug: Bug,
  hub: Network,
  ask: CircleHelp,
  thinking: Brain,
};

export function toolIconFor(name: string | undefined): Icon {
  if (name === undefined) return Wrench;
  if (name.startsWith("mcp__")) return Plug;
  return BY_NAME[name] ?? Wrench;
}

export function ToolIcon(props: { name: string | undefined; class?: string }): JSX.Element {
  return <Dynamic component={toolIconFor(props.name)} class={props.class} aria-hidden="true" />;
}
