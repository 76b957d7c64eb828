// The add tab: claiming an invitation, requests, the user's invitation card and the lists.
import type { JSX } from "solid-js";

export function AddTab(): JSX.Element {
  return <div data-messages-tab-body="add" />;
}
