// The building blocks every settings section is made of, so the sections share one look: blocks,
// cards, labelled rows, switches, choices and the states of a section that waits for data.
import Check from "lucide-solid/icons/check";
import ChevronDown from "lucide-solid/icons/chevron-down";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import { For, Show, splitProps, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { Button as BaseButton, Popover, type ButtonVariant } from "../../foundation/ui";

export function SettingsSection(props: { title: string; actions?: JSX.Element; children: JSX.Element; testId?: string }): JSX.Element {
  return (
    <section class="mb-6" data-settings-block={props.testId}>
      <div class="mb-2 flex items-center justify-between gap-3">
        <h3 class="text-sm font-semibold text-fg">{props.title}</h3>
        <Show when={props.actions}>
          <div class="flex items-center gap-2">{props.actions}</div>
        </Show>
      </div>
      {props.children}
    </section>
  );
}

export function SettingsCard(props: { children: JSX.Element; class?: string }): JSX.Element {
  return <div class={`rounded-[var(--ma-radius)] border border-panel-3 bg-panel ${props.class ?? ""}`}>{props.children}</div>;
}

/** A label, an optional tip line below it, and the control at the right. */
export function SettingsRow(props: { label: JSX.Element; tip?: JSX.Element; children?: JSX.Element; attrs?: Record<string, string> }): JSX.Element {
  return (
    <div class="flex items-center justify-between gap-4 border-b border-panel-3 px-4 py-3 last:border-b-0" data-settings-row="" {...props.attrs}>
      <div class="min-w-0 flex-1">
        <div class="text-sm text-fg">{props.label}</div>
        <Show when={props.tip}>
          <div class="mt-0.5 text-xs text-muted" data-settings-tip="">
            {props.tip}
          </div>
        </Show>
      </div>
      <Show when={props.children}>
        <div class="flex shrink-0 items-center gap-2">{props.children}</div>
      </Show>
    </div>
  );
}

export function Spinner(props: { size?: number }): JSX.Element {
  return <LoaderCircle size={props.size ?? 14} class="animate-spin text-muted" aria-hidden="true" />;
}

export function LoadingRow(): JSX.Element {
  return (
    <div class="flex items-center gap-2 px-4 py-3 text-sm text-muted" data-settings-loading="">
      <Spinner />
      <span>{translate("home.loading")}</span>
    </div>
  );
}

export function ErrorRow(props: { message: string; onRetry: () => void }): JSX.Element {
  return (
    <div class="flex items-center gap-2 px-4 py-3 text-sm" data-settings-error="" role="alert">
      <TriangleAlert size={14} class="shrink-0 text-warning" aria-hidden="true" />
      <span class="min-w-0 flex-1 truncate text-fg" title={props.message}>
        {props.message}
      </span>
      <SettingsButton onClick={() => props.onRetry()}>{translate("common.retry")}</SettingsButton>
    </div>
  );
}

export function Switch(props: { checked: boolean; disabled?: boolean; title?: string; onChange: (next: boolean) => void; attrs?: Record<string, string> }): JSX.Element {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={props.checked}
      aria-label={props.title}
      title={props.title}
      disabled={props.disabled}
      class={`relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${props.checked ? "bg-accent" : "bg-panel-3"}`}
      onClick={() => props.onChange(!props.checked)}
      {...props.attrs}
    >
      <span class={`inline-block h-4 w-4 rounded-full bg-white shadow transition-transform ${props.checked ? "translate-x-[18px]" : "translate-x-0.5"}`} />
    </button>
  );
}

export interface ChoiceOption<T extends string> {
  value: T;
  label: string;
  tip?: string;
}

export function Dropdown<T extends string>(props: { value: T; options: ChoiceOption<T>[]; onChange: (value: T) => void; label?: string; class?: string; disabled?: boolean; attrs?: Record<string, string> }): JSX.Element {
  const chosenLabel = () => props.options.find((option) => option.value === props.value)?.label ?? String(props.value);
  return (
    <Popover
      trigger={(open, toggle) => (
        <button
          type="button"
          class={`inline-flex h-8 min-w-[8rem] items-center justify-between gap-2 rounded-md border border-panel-3 bg-panel-2 px-3 text-sm text-fg disabled:cursor-not-allowed disabled:opacity-50 ${props.class ?? ""}`}
          aria-haspopup="listbox"
          aria-expanded={open()}
          aria-label={props.label}
          disabled={props.disabled}
          onClick={toggle}
          data-settings-dropdown=""
          {...props.attrs}
        >
          <span class="truncate">{chosenLabel()}</span>
          <ChevronDown size={14} class="text-muted" aria-hidden="true" />
        </button>
      )}
      panelClass="min-w-[12rem] rounded-md border border-panel-3 bg-elevated p-1 shadow-lg"
    >
      {(close) => (
        <div role="listbox" aria-label={props.label}>
          <For each={props.options}>
            {(option) => (
              <button
                type="button"
                role="option"
                aria-selected={option.value === props.value}
                class="flex w-full items-start gap-2 rounded px-2 py-1.5 text-left text-sm text-fg hover:bg-panel-2"
                onClick={() => {
                  close();
                  props.onChange(option.value);
                }}
              >
                <span class="mt-0.5 w-3.5 shrink-0">
                  <Show when={option.value === props.value}>
                    <Check size={14} class="text-accent" aria-hidden="true" />
                  </Show>
                </span>
                <span class="min-w-0">
                  <span class="block">{option.label}</span>
                  <Show when={option.tip}>
                    <span class="block text-xs text-muted">{option.tip}</span>
                  </Show>
                </span>
              </button>
            )}
          </For>
        </div>
      )}
    </Popover>
  );
}

export function SegmentedControl<T extends string>(props: { value: T; options: ChoiceOption<T>[]; onChange: (value: T) => void; disabled?: boolean; label?: string; attrs?: Record<string, string> }): JSX.Element {
  return (
    <div class="inline-flex rounded-md border border-panel-3 bg-panel-2 p-0.5" role="group" aria-label={props.label} {...props.attrs}>
      <For each={props.options}>
        {(option) => (
          <button
            type="button"
            aria-pressed={option.value === props.value}
            title={option.tip}
            disabled={props.disabled}
            data-value={option.value}
            class={`h-6 rounded px-2.5 text-xs transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${option.value === props.value ? "bg-accent text-accent-fg" : "text-muted hover:text-fg"}`}
            onClick={() => option.value !== props.value && props.onChange(option.value)}
          >
            {option.label}
          </button>
        )}
      </For>
    </div>
  );
}

// "live" marks what serves right now (the current account or key): in the dark theme the accent
// is a grey, too close to "muted" for a pair like 当前 / 备用.
const BADGE_TONES = {
  accent: "bg-accent-dim text-accent-soft",
  live: "bg-success/15 text-success",
  muted: "bg-panel-2 text-muted",
} as const;

export function Badge(props: { tone?: keyof typeof BADGE_TONES; children: JSX.Element }): JSX.Element {
  const tone = () => BADGE_TONES[props.tone ?? "muted"];
  return <span class={`inline-flex items-center rounded px-1.5 py-0.5 text-[11px] ${tone()}`}>{props.children}</span>;
}

export function StatusDot(props: { on: boolean }): JSX.Element {
  return <span class={`inline-block h-2 w-2 rounded-full ${props.on ? "bg-success" : "bg-panel-3"}`} data-on={props.on ? "" : undefined} aria-hidden="true" />;
}

export interface SettingsButtonProps extends Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  primary?: boolean;
  danger?: boolean;
  busy?: boolean;
  children: JSX.Element;
}

/** The shared button; a busy one shows a spinner and takes no clicks. */
export function SettingsButton(props: SettingsButtonProps): JSX.Element {
  const [local, rest] = splitProps(props, ["primary", "danger", "busy", "disabled", "children"]);
  const variant = (): ButtonVariant => (local.danger ? "danger" : local.primary ? "primary" : "secondary");
  return (
    <BaseButton variant={variant()} disabled={local.disabled || local.busy} aria-busy={local.busy ? "true" : undefined} {...rest}>
      <Show when={local.busy}>
        <LoaderCircle size={12} class="animate-spin" aria-hidden="true" />
      </Show>
      {local.children}
    </BaseButton>
  );
}

export interface TextInputProps {
  value: string;
  type?: string;
  placeholder?: string;
  monospace?: boolean;
  label?: string;
  class?: string;
  onInput?: (value: string) => void;
  onBlur?: (value: string) => void;
}

export function TextInput(props: TextInputProps): JSX.Element {
  return (
    <input
      type={props.type ?? "text"}
      value={props.value}
      placeholder={props.placeholder}
      aria-label={props.label}
      spellcheck={false}
      autocomplete="off"
      class={`h-8 rounded-md border border-panel-3 bg-panel-2 px-2.5 text-sm text-fg outline-none focus:border-accent ${props.monospace ? "font-mono" : ""} ${props.class ?? ""}`}
      onInput={(event) => props.onInput?.(event.currentTarget.value)}
      onBlur={(event) => props.onBlur?.(event.currentTarget.value)}
    />
  );
}
