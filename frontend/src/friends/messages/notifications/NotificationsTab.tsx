// The notifications tab: friend notifications with an unread filter.
import type { JSX } from "solid-js";

export function NotificationsTab(): JSX.Element {
  return <div data-messages-tab-body="notifications" />;
}
