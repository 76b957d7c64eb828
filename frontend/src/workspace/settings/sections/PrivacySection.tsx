// The privacy section: five fields of the cloud profile, each change sent on its own. One save runs
// at a time; changes made meanwhile are ignored, so the profile never ends up with a mix of answers.
import { createSignal, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { ErrorRow, LoadingRow, SegmentedControl, SettingsCard, SettingsRow, SettingsSection, Switch } from "../widgets";

type Profile = Record<string, unknown>;
type LoadState = { kind: "loading" } | { kind: "failed"; message: string } | { kind: "ready"; profile: Profile };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function PrivacySection(): JSX.Element {
  const [state, setState] = createSignal<LoadState>({ kind: "loading" });
  const [saving, setSaving] = createSignal(false);

  const load = async (showLoading: boolean) => {
    if (showLoading) setState({ kind: "loading" });
    try {
      setState({ kind: "ready", profile: { ...(await authClient.getProfile()) } });
    } catch (error) {
      setState({ kind: "failed", message: messageOf(error) });
    }
  };
  onMount(() => void load(true));

  const profile = (): Profile => {
    const current = state();
    return current.kind === "ready" ? current.profile : {};
  };
  const change = async (field: string, value: unknown) => {
    if (saving() || state().kind !== "ready") return;
    setSaving(true);
    setState({ kind: "ready", profile: { ...profile(), [field]: value } });
    try {
      await authClient.updatePrivacy({ [field]: value });
    } catch (error) {
      showToast(translate("settings.privacy.saveFailed", { error: messageOf(error) }), "error");
      await load(false);
    } finally {
      setSaving(false);
    }
  };

  const flag = (field: string, fallback: boolean) => (typeof profile()[field] === "boolean" ? (profile()[field] as boolean) : fallback);
  const choice = <T extends string>(field: string, allowed: readonly T[], fallback: T): T =>
    allowed.includes(profile()[field] as T) ? (profile()[field] as T) : fallback;

  const switchRow = (field: string, key: string, fallback: boolean, tip?: string) => (
    <SettingsRow label={translate(key)} tip={tip}>
      <Switch checked={flag(field, fallback)} disabled={saving()} title={translate(key)} onChange={(next) => void change(field, next)} attrs={{ "data-privacy-field": field }} />
    </SettingsRow>
  );
  const choiceRow = <T extends string>(field: string, key: string, values: readonly T[], fallback: T) => (
    <SettingsRow label={translate(key)}>
      <SegmentedControl<T>
        label={translate(key)}
        value={choice(field, values, fallback)}
        disabled={saving()}
        options={values.map((value) => ({ value, label: translate(`${key}.${value}`) }))}
        onChange={(value) => void change(field, value)}
        attrs={{ "data-privacy-field": field }}
      />
    </SettingsRow>
  );

  return (
    <SettingsSection title={translate("settings.nav.privacy")}>
      <SettingsCard>
        <Show when={state().kind === "ready"} fallback={
          <Show when={state().kind === "failed"} fallback={<LoadingRow />}>
            <ErrorRow message={(state() as { message: string }).message} onRetry={() => void load(true)} />
          </Show>
        }>
          {switchRow("is_private", "settings.privacy.isPrivate", false, translate("settings.privacy.isPrivateTip"))}
          {choiceRow("cards_from", "settings.privacy.cardsFrom", ["everyone", "friends"] as const, "everyone")}
          {choiceRow("presence_visible", "settings.privacy.presenceVisible", ["friends", "none"] as const, "friends")}
          {switchRow("searchable_phone", "settings.privacy.searchablePhone", false)}
          {switchRow("searchable_zuvi_id", "settings.privacy.searchableZuviId", true)}
        </Show>
      </SettingsCard>
    </SettingsSection>
  );
}
