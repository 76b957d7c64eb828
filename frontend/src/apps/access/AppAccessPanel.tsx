// The author's access panel of a published app: public or private, and the users granted a
// private app by phone number. Every change takes effect at once and the record is read again.
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Button } from "../../foundation/ui";
import { changeAppAccess, fetchAppAccess, type AppAccessChange, type AppAccessRecord, type AppGrant, type AppVisibility } from "./accessClient";

export const RELOAD_FAILED_TEXT = "修改已生效，但权限列表刷新失败，请点击重试。";
const PHONE_MAX = 24;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const grantName = (grant: AppGrant) => (typeof grant.display_name === "string" && grant.display_name.trim() ? grant.display_name : "Zuvi 用户");
const hintOf = (grant: AppGrant) => (typeof grant.phone_hint === "string" ? grant.phone_hint : "");

const VISIBILITY: Array<{ value: AppVisibility; label: string; note: string; done: string }> = [
  { value: "public", label: "公开", note: "所有人可下载和使用", done: "已设为公开应用" },
  { value: "private", label: "私有", note: "仅自己和授权用户可下载、使用", done: "已设为私有应用" },
];

export function AppAccessPanel(props: { appId: string; onChanged?: () => void }): JSX.Element {
  const [record, setRecord] = createSignal<AppAccessRecord | null>(null);
  const [loadError, setLoadError] = createSignal<string | null>(null);
  const [loading, setLoading] = createSignal(false);
  const [changing, setChanging] = createSignal(false);
  const [message, setMessage] = createSignal<{ text: string; error: boolean } | null>(null);
  const [phone, setPhone] = createSignal("");
  const controller = new AbortController();
  onCleanup(() => controller.abort());
  const busy = () => loading() || changing();

  /** Reads the record; answers whether it could be read. */
  async function load(): Promise<boolean> {
    setLoading(true);
    try {
      setRecord(await fetchAppAccess(props.appId, controller.signal));
      setLoadError(null);
      return true;
    } catch (error) {
      if (!controller.signal.aborted) setLoadError(messageOf(error));
      return false;
    } finally {
      setLoading(false);
    }
  }

  async function send(change: AppAccessChange, done: string, after?: () => void): Promise<void> {
    if (busy()) return;
    setMessage(null);
    setChanging(true);
    try {
      try {
        await changeAppAccess(props.appId, change, controller.signal);
      } catch (error) {
        if (!controller.signal.aborted) setMessage({ text: messageOf(error), error: true });
        return;
      }
      after?.();
      const reloaded = await load();
      if (controller.signal.aborted) return;
      setMessage(reloaded ? { text: done, error: false } : { text: RELOAD_FAILED_TEXT, error: true });
      props.onChanged?.();
    } finally {
      setChanging(false);
    }
  }

  onMount(() => void load());

  return (
    <section class="flex flex-col gap-3 text-sm" aria-busy={busy()} data-testid="app-access-panel">
      <header>
        <h3 class="font-semibold">访问权限</h3>
        <p class="text-xs text-muted">这里的修改立即生效，无需点击底部“保存修改”。</p>
      </header>
      <Show when={loading() && !record()}>
        <p class="text-xs text-muted">正在加载权限…</p>
      </Show>
      <Show when={loadError() && !record()}>
        <div role="alert" class="flex items-center gap-2 text-xs text-danger">
          <span>{loadError()}</span>
          <Button size="sm" disabled={busy()} onClick={() => void load()}>
            重试
          </Button>
        </div>
      </Show>
      <Show when={record()}>
        {(current) => (
          <>
            <div class="flex gap-2" role="group" aria-label="访问权限">
              <For each={VISIBILITY}>
                {(option) => {
                  const active = () => current().visibility === option.value;
                  return (
                    <button
                      type="button"
                      class={`flex flex-1 flex-col items-start rounded-md border px-3 py-2 text-left disabled:opacity-50 ${active() ? "border-accent bg-panel-2" : "border-panel-3"}`}
                      aria-pressed={active()}
                      disabled={busy()}
                      onClick={() => !active() && void send({ visibility: option.value }, option.done)}
                    >
                      <span class="font-medium">{active() ? `✓ ${option.label}` : option.label}</span>
                      <span class="text-xs text-muted">{option.note}</span>
                    </button>
                  );
                }}
              </For>
            </div>
            <form
              class="flex gap-2"
              aria-label="按手机号添加授权"
              onSubmit={(event) => {
                event.preventDefault();
                const number = phone().trim();
                if (number) void send({ grantPhone: number }, "已添加授权", () => setPhone(""));
              }}
            >
              <input
                type="tel"
                class="min-w-0 flex-1 rounded-md border border-panel-3 bg-transparent px-2 py-1"
                maxLength={PHONE_MAX}
                placeholder="输入已注册 Zuvi 的手机号"
                aria-label="按手机号添加授权"
                value={phone()}
                disabled={busy()}
                onInput={(event) => setPhone(event.currentTarget.value)}
              />
              <Button type="submit" variant="primary" disabled={busy() || phone().trim() === ""}>
                添加授权
              </Button>
            </form>
            <div>
              <h4 class="font-medium">{`已授权用户（${current().grants.length}）`}</h4>
              <p class="text-xs text-muted">私有时，仅你和以下用户可下载、使用。切回公开会保留此名单。</p>
              <Show when={current().grants.length > 0} fallback={<p class="mt-1 text-xs text-muted">暂无授权用户</p>}>
                <ul class="mt-1 flex flex-col gap-1">
                  <For each={current().grants}>
                    {(grant) => (
                      <li class="flex items-center gap-2">
                        <span class="flex-1 truncate">
                          {grantName(grant)} <span class="text-xs text-muted">{hintOf(grant)}</span>
                        </span>
                        <Button
                          size="sm"
                          variant="ghost"
                          aria-label={`移除 ${grantName(grant)} ${hintOf(grant)}`}
                          disabled={busy()}
                          onClick={() => void send({ revokeUserId: grant.user_id }, "已移除该用户的授权")}
                        >
                          移除
                        </Button>
                      </li>
                    )}
                  </For>
                </ul>
              </Show>
            </div>
          </>
        )}
      </Show>
      <Show when={message()}>
        {(shown) => (
          <p role={shown().error ? "alert" : "status"} class={`text-xs ${shown().error ? "text-danger" : "text-success"}`}>
            {shown().text}
          </p>
        )}
      </Show>
    </section>
  );
}
