// The floating card of another user: profile, counts, the follow relationship and a menu to
// remove a follower or block. One card shows at a time; Escape or a press outside closes it,
// unless a confirmation is open.
import { MoreHorizontal } from "lucide-solid";
import { createSignal, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { render } from "solid-js/web";
import { authClient } from "../../foundation/auth/authClient";
import { AuthRequestError } from "../../foundation/cloud/errors";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui/Button";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { showToast } from "../../foundation/ui/toast";
import { loadOtherProfile, shortUserId, type OtherProfile } from "./otherProfiles";
import { PeerAvatar } from "./PeerAvatar";
import { CARD_HEIGHT, CARD_WIDTH, followButton, followNeedsApproval, userCardPosition, type Relationship } from "./userCardRules";

let closeOpenCard: (() => void) | null = null;

/** Opens the card of a user at a point (below it when there is room); replaces an open card. */
export function openUserCard(userId: string, anchor: { x: number; y: number }): void {
  closeOpenCard?.();
  const host = document.createElement("div");
  document.body.appendChild(host);
  const close = () => {
    if (closeOpenCard !== close) return;
    closeOpenCard = null;
    dispose();
    host.remove();
  };
  closeOpenCard = close;
  const dispose = render(() => <UserCard userId={userId} anchor={anchor} onClose={close} />, host);
}

type Load = { state: "loading" } | { state: "notFound" } | { state: "failed" } | { state: "ready"; profile: OtherProfile; relationship: Relationship };

function UserCard(props: { userId: string; anchor: { x: number; y: number }; onClose(): void }): JSX.Element {
  let card: HTMLDivElement | undefined;
  const [load, setLoad] = createSignal<Load>({ state: "loading" });
  const [requested, setRequested] = createSignal(false);
  const [busy, setBusy] = createSignal(false);
  const [menuOpen, setMenuOpen] = createSignal(false);
  const [confirm, setConfirm] = createSignal<"block" | "unfollow" | null>(null);
  const position = userCardPosition(props.anchor, { width: window.innerWidth, height: window.innerHeight });

  const reload = async (fresh: boolean) => {
    try {
      const [profile, relationship] = await Promise.all([loadOtherProfile(props.userId, fresh), authClient.getRelationship(props.userId) as Promise<Relationship>]);
      setLoad({ state: "ready", profile, relationship: relationship ?? {} });
    } catch (error) {
      if (!fresh) setLoad(error instanceof AuthRequestError && error.status === 404 ? { state: "notFound" } : { state: "failed" });
    }
  };
  const name = () => {
    const current = load();
    return (current.state === "ready" && (current.profile.nickname || current.profile.zuvi_id)) || shortUserId(props.userId);
  };
  const change = async (action: () => Promise<unknown>, after?: (answer: unknown) => void) => {
    setBusy(true);
    try {
      after?.(await action());
      await reload(true);
    } catch {
      showToast(translate("userCard.followFailed"), "error");
    } finally {
      setBusy(false);
    }
  };

  onMount(() => {
    void reload(false);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !confirm()) props.onClose();
    };
    const onPress = (event: PointerEvent) => {
      if (!confirm() && card && !card.contains(event.target as Node)) props.onClose();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    onCleanup(() => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
    });
  });

  const openMessages = () => {
    window.dispatchEvent(new CustomEvent("zuvi:open-messages", { detail: { peerId: props.userId } }));
    props.onClose();
  };

  return (
    <div
      ref={card}
      class="fixed z-[950] flex h-auto flex-col gap-2 rounded-xl bg-elevated p-3 text-fg shadow-2xl ring-1 ring-panel-3"
      style={{ position: "fixed", left: `${position.left}px`, top: `${position.top}px`, width: `${CARD_WIDTH}px`, "min-height": `${CARD_HEIGHT}px` }}
      role="dialog"
      aria-label={name()}
      data-user-card={props.userId}
    >
      <Switch>
        <Match when={load().state === "loading"}>
          <p class="m-auto text-xs text-muted">{translate("userCard.loading")}</p>
        </Match>
        <Match when={load().state === "notFound"}>
          <p class="m-auto text-xs text-muted">{translate("userCard.notFound")}</p>
        </Match>
        <Match when={load().state === "failed"}>
          <p class="m-auto text-xs text-danger">{translate("userCard.loadFailed")}</p>
        </Match>
        <Match when={(() => { const current = load(); return current.state === "ready" ? current : null; })()}>
          {(ready) => {
            const relationship = () => ready().relationship;
            const kind = () => followButton(relationship(), requested());
            return (
              <>
                <div class="flex items-start gap-3">
                  <PeerAvatar avatar={ready().profile.avatar} name={name()} size={48} />
                  <div class="min-w-0 flex-1">
                    <p class="truncate text-sm font-medium">{name()}</p>
                    <Show when={ready().profile.zuvi_id}>
                      <p class="truncate text-xs text-muted">Zuvi ID: {ready().profile.zuvi_id}</p>
                    </Show>
                    <p class="truncate text-[11px] text-muted">ID: {props.userId}</p>
                  </div>
                  <div class="relative">
                    <button type="button" class="grid h-7 w-7 place-items-center rounded text-muted hover:bg-panel" aria-label={translate("userCard.more")} title={translate("userCard.more")} onClick={() => setMenuOpen(!menuOpen())}>
                      <MoreHorizontal size={15} aria-hidden="true" />
                    </button>
                    <Show when={menuOpen()}>
                      <div role="menu" class="absolute right-0 top-full z-10 w-32 rounded-lg bg-elevated p-1 shadow-xl ring-1 ring-panel-3">
                        <Show when={relationship().is_follower}>
                          <button type="button" role="menuitem" class="block w-full rounded px-2 py-1.5 text-left text-xs hover:bg-panel" onClick={() => (setMenuOpen(false), void change(() => authClient.removeFollower(props.userId)))}>
                            {translate("userCard.removeFollower")}
                          </button>
                        </Show>
                        <button type="button" role="menuitem" class="block w-full rounded px-2 py-1.5 text-left text-xs text-danger hover:bg-panel" onClick={() => (setMenuOpen(false), setConfirm("block"))}>
                          {translate("userCard.block")}
                        </button>
                      </div>
                    </Show>
                  </div>
                </div>
                <div class="flex gap-4 text-xs">
                  <span><b>{ready().profile.following_count ?? 0}</b> <span class="text-muted">{translate("userCard.follows")}</span></span>
                  <span><b>{ready().profile.follower_count ?? 0}</b> <span class="text-muted">{translate("userCard.followers")}</span></span>
                </div>
                <div class="mt-auto flex gap-2">
                  <Show
                    when={relationship().is_friend}
                    fallback={
                      <Button
                        class="flex-1"
                        variant={kind() === "follow" || kind() === "followBack" ? "primary" : "secondary"}
                        data-follow-button={kind()}
                        disabled={busy() || kind() === "requested"}
                        onClick={() => {
                          if (kind() === "following") return setConfirm("unfollow");
                          void change(() => authClient.follow(props.userId), (answer) => setRequested(followNeedsApproval(answer)));
                        }}
                      >
                        {translate(`userCard.${kind()}`)}
                      </Button>
                    }
                  >
                    <Button class="flex-1" variant="primary" onClick={openMessages}>
                      {translate("userCard.sendCard")}
                    </Button>
                    <Button class="flex-1" disabled title={translate("userCard.appInitiated")}>
                      {translate("userCard.inviteRoom")}
                    </Button>
                  </Show>
                </div>
              </>
            );
          }}
        </Match>
      </Switch>
      <Switch>
        <Match when={confirm() === "block"}>
          <ConfirmDialog
            title={translate("userCard.block")}
            message={translate("userCard.blockConfirm", { name: name() })}
            confirmLabel={translate("userCard.block")}
            onConfirm={() =>
              void authClient.blockUser(props.userId).then(
                () => (showToast(translate("userCard.blocked"), "success"), props.onClose()),
                () => showToast(translate("userCard.followFailed"), "error"),
              )
            }
            onClose={() => setConfirm(null)}
          />
        </Match>
        <Match when={confirm() === "unfollow"}>
          <ConfirmDialog
            title={translate("userCard.following")}
            message={translate("userCard.unfollowConfirm")}
            confirmLabel={translate("common.confirm")}
            onConfirm={() => void change(() => authClient.unfollow(props.userId), () => setRequested(false))}
            onClose={() => setConfirm(null)}
          />
        </Match>
      </Switch>
    </div>
  );
}

/** A user's name that opens the user card under itself: the nickname once known, the id's tail until then. */
export function UserNameButton(props: { userId: string; class?: string }): JSX.Element {
  const [nickname, setNickname] = createSignal<string | null>(null);
  onMount(() => void loadOtherProfile(props.userId).then((profile) => setNickname(profile.nickname || null), () => undefined));
  return (
    <button
      type="button"
      class={props.class ?? "font-medium text-accent hover:underline"}
      data-user-name={props.userId}
      onClick={(event) => {
        const box = event.currentTarget.getBoundingClientRect();
        openUserCard(props.userId, { x: box.left, y: box.bottom + 4 });
      }}
    >
      {nickname() ?? shortUserId(props.userId)}
    </button>
  );
}
