// The timers page: the user's timers as cards with their recent runs, the timer form and the
// run detail panel, in a workbench page of its own route.
import Clock from "lucide-solid/icons/clock";
import type { JSX } from "solid-js";
import { WorkbenchPage } from "../../../conversation/sessionPage/WorkbenchPage";
import { translate } from "../../../foundation/i18n";
import { TimersBody } from "./TimersBody";

export default function TimersPage(_props: { path: string }): JSX.Element {
  return (
    <WorkbenchPage
      width="panel"
      frameClass="tovu-timers-frame"
      title={translate("timer.list.title")}
      subtitle={translate("timer.list.subtitle")}
      icon={<Clock size={18} aria-hidden="true" />}
      contentClass="flex flex-col overflow-hidden"
    >
      <TimersBody />
    </WorkbenchPage>
  );
}
