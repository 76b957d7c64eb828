// The recharge view's payment order: one order per chosen product and channel, where only the
// newest request's answer counts, polled every 3 s while it waits for payment.
import { createSignal } from "solid-js";

export interface PaymentOrder {
  id: string | number;
  channel?: string;
  amount?: number | string;
  points?: number;
  status?: string;
  qrCodeUrl?: string;
}

export interface RechargeOrderPorts {
  create(productId: string, channel: string): Promise<PaymentOrder>;
  read(id: string | number): Promise<PaymentOrder>;
  /** The order was credited: the point balance is stale. */
  onCredited(): void;
}

export const ORDER_POLL_MS = 3_000;
const SETTLED = new Set(["paid", "credited"]);

/** What the order's QR code encodes; null when the gateway has no scannable address yet. */
export function orderQrText(order: PaymentOrder): string | null {
  const url = order.qrCodeUrl;
  if (!url || url.startsWith("zuvi-pay://")) return null;
  return url;
}

export const orderSettled = (order: PaymentOrder | null) => !!order && SETTLED.has(order.status ?? "");

export function createRechargeOrders(ports: RechargeOrderPorts) {
  const [order, setOrder] = createSignal<PaymentOrder | null>(null);
  const [creating, setCreating] = createSignal(false);
  const [failure, setFailure] = createSignal<string | null>(null);
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const stopPolling = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  function adopt(next: PaymentOrder, mine: number): void {
    if (mine !== generation) return;
    const before = order();
    setOrder(next);
    if (next.status === "credited" && before?.status !== "credited") ports.onCredited();
    stopPolling();
    if (next.status === "pending_payment") timer = setTimeout(() => void refresh(), ORDER_POLL_MS);
  }

  /** Asks for a new order; an older request still running is ignored when it answers. */
  async function choose(productId: string, channel: string): Promise<void> {
    const mine = ++generation;
    stopPolling();
    setOrder(null);
    setFailure(null);
    setCreating(true);
    try {
      const next = await ports.create(productId, channel);
      if (typeof next?.id !== "string" && typeof next?.id !== "number") throw new Error("");
      adopt(next, mine);
    } catch (error) {
      if (mine === generation) setFailure(error instanceof Error && error.message ? error.message : "");
    } finally {
      if (mine === generation) setCreating(false);
    }
  }

  /** Reads the current order's status again. */
  async function refresh(): Promise<void> {
    const current = order();
    if (!current) return;
    const mine = generation;
    try {
      adopt(await ports.read(current.id), mine);
    } catch {
      // A failed poll keeps polling: the payment may still arrive.
      if (mine === generation && order()?.status === "pending_payment") {
        stopPolling();
        timer = setTimeout(() => void refresh(), ORDER_POLL_MS);
      }
    }
  }

  return {
    order,
    creating,
    failure,
    choose,
    refresh,
    dispose() {
      generation += 1;
      stopPolling();
    },
  };
}
