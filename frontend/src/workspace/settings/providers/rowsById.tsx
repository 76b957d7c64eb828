// Provider rows keyed by id rather than by record: a reload that changes a provider (connected
// after a sign-in, its models after a selection write) keeps that provider's row, and with it
// what the row has open.
import { createMemo, For, Show, type JSX } from "solid-js";
import type { Provider } from "./providersModel";

/** `children` gets the provider as an accessor: read it inside JSX so the row follows its record. */
export function ProviderRowsById(props: { list: Provider[]; children: (provider: () => Provider) => JSX.Element }): JSX.Element {
  const ids = createMemo(() => props.list.map((p) => p.id), undefined, { equals: (a, b) => a.length === b.length && a.every((id, i) => id === b[i]) });
  const byId = (id: string) => props.list.find((p) => p.id === id);
  return <For each={ids()}>{(id) => <Show when={byId(id)}>{(provider) => props.children(provider)}</Show>}</For>;
}
