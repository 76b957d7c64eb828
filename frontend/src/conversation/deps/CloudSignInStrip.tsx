// Under the home composer while the cloud sign-in has expired or belongs to another environment:
// the phone cannot reach this computer until the user signs in again.
import { Show, type JSX } from "solid-js";
import { useAuthGuard } from "../../foundation/auth/AuthGuard";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui";

export function CloudSignInStrip(): JSX.Element {
  const guard = useAuthGuard();
  const issue = () => guard?.issue() ?? null;
  return (
    <Show when={issue()}>
      {(current) => (
        <div class="flex items-center gap-2 px-3 py-1.5 text-xs text-muted" data-testid="cloud-signin-strip">
          <span class="h-2 w-2 shrink-0 rounded-full bg-warning" />
          <span class="flex-1">
            {translate(current().state === "cloud_env_mismatch" ? "home.cloudLogin.mismatch" : "home.cloudLogin.expired")} · {translate("home.cloudLogin.impact")}
          </span>
          <Button onClick={() => guard?.reauthenticate()} data-testid="cloud-signin-reauthenticate">
            {translate("home.cloudLogin.reauthenticate")}
          </Button>
        </div>
      )}
    </Show>
  );
}
