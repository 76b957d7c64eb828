// The points recharge: the enabled products, the payment channel, and the order's QR code.
import { RefreshCw } from "lucide-solid";
import { createEffect, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";
import { translate } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui/Button";
import { createRechargeOrders, orderQrText, orderSettled, type PaymentOrder } from "./rechargeOrders";

export interface RechargeProduct {
  id: string;
  name?: string;
  price?: number | string;
  bonusPoints?: number;
  enabled?: boolean;
}

/** Draws a QR code; the profile page is handed the workspace's. */
export type QrCodeView = (props: { text: string; size: number; margin: number; onFailure(failed: boolean): void }) => JSX.Element;

const CHANNELS = ["wechat", "alipay"] as const;

export function RechargeView(props: { QrCode: QrCodeView; onCredited(): void }): JSX.Element {
  const [products, setProducts] = createSignal<RechargeProduct[] | null>(null);
  const [loadFailure, setLoadFailure] = createSignal<string | null>(null);
  const [selected, setSelected] = createSignal<string | null>(null);
  const [channel, setChannel] = createSignal<(typeof CHANNELS)[number]>("wechat");
  const [qrFailed, setQrFailed] = createSignal(false);
  const orders = createRechargeOrders({
    create: (productId, chosen) => authClient.createPaymentOrder(productId, chosen) as unknown as Promise<PaymentOrder>,
    read: (id) => authClient.getPaymentOrder(id) as unknown as Promise<PaymentOrder>,
    onCredited: () => props.onCredited(),
  });
  onCleanup(() => orders.dispose());

  const loadProducts = async () => {
    setLoadFailure(null);
    try {
      const list = ((await authClient.getRechargeProducts()) as RechargeProduct[]).filter((p) => p && p.enabled !== false && typeof p.id === "string");
      setProducts(list);
      if (!list.some((p) => p.id === selected())) setSelected(list[0]?.id ?? null);
    } catch (error) {
      setLoadFailure(error instanceof Error ? error.message : String(error));
    }
  };
  onMount(() => void loadProducts());
  createEffect(
    on([selected, channel], ([product, chosen]) => {
      if (product) void orders.choose(product, chosen);
    }),
  );

  const tile = "flex flex-col gap-0.5 rounded-lg border px-3 py-2 text-left text-xs";
  return (
    <section class="flex flex-col gap-4" data-recharge-view="">
      <header class="flex items-center gap-2">
        <h2 class="flex-1 text-sm font-medium">{translate("panel.recharge.title")}</h2>
        <button type="button" class="grid h-7 w-7 place-items-center rounded text-muted hover:bg-panel" aria-label={translate("panel.recharge.refresh")} title={translate("panel.recharge.refresh")} onClick={() => void loadProducts()}>
          <RefreshCw size={14} aria-hidden="true" />
        </button>
      </header>
      <Show when={loadFailure() === null} fallback={<p class="text-xs text-danger">{translate("panel.recharge.loadFailed", { message: loadFailure() ?? "" })}</p>}>
        <Show when={products()} fallback={<p class="text-xs text-muted">{translate("common.loading")}</p>}>
          {(list) => (
            <Show when={list().length > 0} fallback={<p class="text-xs text-muted">{translate("panel.recharge.empty")}</p>}>
              <div class="grid grid-cols-2 gap-2 sm:grid-cols-3">
                <For each={list()}>
                  {(product) => (
                    <button
                      type="button"
                      class={tile}
                      classList={{ "border-accent bg-accent/10": selected() === product.id, "border-panel-3 hover:bg-panel": selected() !== product.id }}
                      aria-pressed={selected() === product.id}
                      data-product={product.id}
                      onClick={() => setSelected(product.id)}
                    >
                      <span class="font-medium">{product.name ?? product.id}</span>
                      <span class="text-muted">¥{product.price ?? ""}</span>
                      <Show when={product.bonusPoints}>
                        <span class="text-accent">{translate("panel.recharge.bonus", { points: product.bonusPoints ?? 0 })}</span>
                      </Show>
                    </button>
                  )}
                </For>
              </div>
              <div class="flex gap-2" role="radiogroup">
                <For each={CHANNELS}>
                  {(option) => (
                    <button
                      type="button"
                      role="radio"
                      aria-checked={channel() === option}
                      data-channel={option}
                      class="rounded-md border px-3 py-1.5 text-xs"
                      classList={{ "border-accent bg-accent/10": channel() === option, "border-panel-3 hover:bg-panel": channel() !== option }}
                      onClick={() => setChannel(option)}
                    >
                      {translate(`panel.recharge.channel.${option}`)}
                    </button>
                  )}
                </For>
              </div>
              <OrderPanel orders={orders} channel={channel()} QrCode={props.QrCode} qrFailed={qrFailed()} onQrFailure={setQrFailed} />
            </Show>
          )}
        </Show>
      </Show>
    </section>
  );
}

function OrderPanel(props: { orders: ReturnType<typeof createRechargeOrders>; channel: string; QrCode: QrCodeView; qrFailed: boolean; onQrFailure(failed: boolean): void }): JSX.Element {
  return (
    <div class="flex flex-col items-center gap-2 rounded-lg border border-panel-3 p-4 text-xs" data-order-panel="">
      <Show when={!props.orders.creating()} fallback={<p class="text-muted">{translate("panel.recharge.creating")}</p>}>
        <Show when={props.orders.failure() === null} fallback={<p class="text-danger">{props.orders.failure() || translate("panel.recharge.orderFailed")}</p>}>
          <Show when={props.orders.order()}>
            {(order) => (
              <>
                <p data-order-id={String(order().id)}>{translate("panel.recharge.scanTip", { channel: translate(`panel.recharge.channel.${order().channel ?? props.channel}`) })}</p>
                <p class="text-muted" data-order-summary="">
                  ¥{order().amount ?? ""} · {order().points ?? 0} {translate("panel.profile.balanceUnit")}
                </p>
                <div class="relative grid min-h-[200px] min-w-[200px] place-items-center">
                  <Show when={orderQrText(order())} fallback={<p class="text-muted" data-gateway-pending="">{translate("panel.recharge.gatewayPending")}</p>}>
                    {(text) => (
                      <Show when={!props.qrFailed} fallback={<p class="text-danger">{translate("panel.recharge.qrFailed")}</p>}>
                        <props.QrCode text={text()} size={200} margin={1} onFailure={props.onQrFailure} />
                      </Show>
                    )}
                  </Show>
                  <Show when={orderSettled(order())}>
                    <div class="absolute inset-0 grid place-items-center bg-elevated/90 text-sm font-medium text-success" data-order-paid="">
                      {translate("panel.recharge.paid")}
                    </div>
                  </Show>
                </div>
                <Button variant="ghost" onClick={() => void props.orders.refresh()}>
                  {translate("panel.recharge.refreshOrder")}
                </Button>
              </>
            )}
          </Show>
        </Show>
      </Show>
    </div>
  );
}
