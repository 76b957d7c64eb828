// What the home page's headline says: the current journey, else the attention item it can back
// with a source prompt, else why there is nothing specific to show.
import type { Language } from "../../../foundation/i18n/language";
import { isUsableSuggestion } from "../attention/copyRules";
import { sourcePrompt, type SourceBases } from "../attention/sourcePrompt";
import type { AttentionItem } from "../attention/types";
import type { HomeState } from "./homeStateEngine";
import { journeyFits } from "./journeys";

export interface HomeHeadline {
  title: string;
  subtitle: string;
  prompt: string;
  clickable: boolean;
  journeyId?: string;
  attentionId?: string;
  attentionRevision?: string;
}

const READ_SOURCES = ["sessions", "messages", "recommendations"];

const IDLE = {
  zh: {
    busyTitle: "正在整理最近聊天",
    idleTitle: "暂未发现具体提醒",
    busy: "正在读最近几段对话，有明确结论后再提醒。",
    partial: "本次没能读全最近聊天，暂不生成推测性提醒。",
    none: "最近记录里暂未发现需要你关注的具体问题。",
  },
  en: {
    busyTitle: "Reviewing recent conversations",
    idleTitle: "No specific concern identified",
    busy: "Reading the latest conversation passages before drawing a conclusion.",
    partial: "No specific concern can be supported by the recent records.",
    none: "No specific concern can be supported by the recent records.",
  },
} as const;

const readFailed = (errors: readonly string[]) =>
  errors.some((name) => READ_SOURCES.some((source) => name === source || name.startsWith(`${source}:`)));

function attentionHeadline(item: AttentionItem, language: Language, bases: SourceBases): HomeHeadline | null {
  if (item.kind !== "suggestion" && !item.concrete) return null;
  if (!isUsableSuggestion({ label: item.label, tip: item.tip, prompt: item.target.prompt }, language)) return null;
  const prompt = sourcePrompt(item.target, language, bases);
  if (!prompt) return null;
  return { title: item.label, subtitle: item.tip, prompt, clickable: true, attentionId: item.id, attentionRevision: item.revision };
}

export function homeHeadline(state: HomeState, language: Language, bases: SourceBases): HomeHeadline {
  if (state.phase === "error" && state.error) return { title: state.error, subtitle: "", prompt: "", clickable: false };
  const journey = state.currentJourney;
  if (state.phase === "journey" && journey && !state.journeyList.find((j) => j.id === journey.id)?.clicked && journeyFits(journey, language)) {
    return { title: journey.label, subtitle: journey.tip, prompt: journey.prompt.trim(), clickable: true, journeyId: journey.id };
  }
  if (state.phase === "attention") {
    const candidates = [state.currentAttention, ...state.attention].filter((item): item is AttentionItem => item !== null);
    for (const item of candidates) {
      const headline = attentionHeadline(item, language, bases);
      if (headline) return headline;
    }
  }
  const texts = IDLE[language];
  const subtitle = state.busy ? texts.busy : readFailed(state.sourceErrors) ? texts.partial : texts.none;
  return { title: state.busy ? texts.busyTitle : texts.idleTitle, subtitle, prompt: "", clickable: false };
}

