// The prompt behind the home page's recommendations, in the engine's auxiliary configuration.
// Its texts are written here in both languages.
import { createEffect, createSignal, Show, type JSX } from "solid-js";
import { homeInsights } from "../../../conversation/home/windowHomeState";
import { currentLanguage } from "../../../foundation/i18n/language";
import { showToast } from "../../../foundation/ui";
import { SettingsButton, SettingsCard, SettingsSection } from "../widgets";
import { PromptArea } from "./AuxBlocks";
import type { AuxConfigStore } from "./auxConfigStore";
import { DEFAULT_INSIGHTS_PROMPT, promptOrNull } from "./personalizationModel";

const TEXTS = {
  zh: {
    title: "首页推荐",
    intro: "完成入门体验后，Zuvi 会根据最近会话最后几条消息的总结，整理值得你继续的事。你可以改写下面的系统提示词，让推荐更贴合自己的工作。",
    enabled: "根据最近会话生成个性化建议",
    prompt: "推荐系统提示词",
    save: "保存",
    saving: "保存中…",
    restore: "恢复默认提示词",
    saved: "已保存，下次整理首页推荐时生效",
    unsupported: "当前引擎尚不支持首页推荐配置，请更新后重试",
    retry: "重新读取",
    foot: "只读取最近会话的少量尾部内容；推荐不会自动执行任务。关闭个性化建议后，真实待处理消息仍会保留。",
  },
  en: {
    title: "Home recommendations",
    intro: "Once you have finished onboarding, Zuvi summarises the last few messages of your recent sessions and picks out what is worth continuing. Rewrite the system prompt below to fit the recommendations to your work.",
    enabled: "Personalised suggestions from recent sessions",
    prompt: "Recommendation system prompt",
    save: "Save",
    saving: "Saving…",
    restore: "Restore the default prompt",
    saved: "Saved; used the next time the home recommendations are gathered",
    unsupported: "This engine does not support the home recommendation settings yet; update it and try again",
    retry: "Read again",
    foot: "Only a small tail of recent sessions is read; recommendations never run tasks by themselves. With suggestions off, real pending messages still stay.",
  },
} as const;

export function HomeInsightsBlock(props: { store: AuxConfigStore }): JSX.Element {
  const text = () => TEXTS[currentLanguage()];
  const insights = () => props.store.config()?.homeInsights;
  const [enabled, setEnabled] = createSignal(true);
  const [prompt, setPrompt] = createSignal(DEFAULT_INSIGHTS_PROMPT);
  const [saving, setSaving] = createSignal(false);
  createEffect(() => {
    const current = insights();
    setEnabled(current?.enabled !== false);
    setPrompt(current?.systemPrompt || DEFAULT_INSIGHTS_PROMPT);
  });
  const disabled = () => props.store.loading() || saving();

  const send = async (change: { systemPrompt: string | null; enabled?: boolean }) => {
    setSaving(true);
    const kept = await props.store.save({ homeInsights: change });
    setSaving(false);
    if (!kept) return;
    // Cached recommendations were made with the old prompt.
    homeInsights.invalidate();
    showToast(text().saved, "success");
  };

  return (
    <SettingsSection title={text().title} testId="home-insights">
      <SettingsCard class="flex flex-col gap-3 px-4 py-3">
        <p class="text-xs text-muted">{text().intro}</p>
        <Show
          when={insights()}
          fallback={
            <div class="flex items-center gap-3 text-sm text-fg" data-insights-unsupported="">
              <span class="min-w-0 flex-1">{props.store.loading() ? "…" : text().unsupported}</span>
              <SettingsButton disabled={props.store.loading()} onClick={() => void props.store.reload()}>
                {text().retry}
              </SettingsButton>
            </div>
          }
        >
          <label class="flex items-center gap-2 text-sm text-fg">
            <input type="checkbox" class="accent-accent" checked={enabled()} disabled={disabled()} data-insights-enabled="" onChange={(event) => setEnabled(event.currentTarget.checked)} />
            {text().enabled}
          </label>
          <div class="text-sm text-fg">{text().prompt}</div>
          <PromptArea value={prompt()} label={text().prompt} disabled={disabled()} onInput={setPrompt} attrs={{ "data-insights-prompt": "" }} />
          <div class="flex justify-end gap-2">
            <SettingsButton disabled={disabled()} data-insights-restore="" onClick={() => void send({ systemPrompt: null })}>
              {text().restore}
            </SettingsButton>
            <SettingsButton primary disabled={disabled()} data-insights-save="" onClick={() => void send({ systemPrompt: promptOrNull(prompt()), enabled: enabled() })}>
              {saving() ? text().saving : text().save}
            </SettingsButton>
          </div>
        </Show>
        <p class="text-xs text-muted">{text().foot}</p>
      </SettingsCard>
    </SettingsSection>
  );
}
