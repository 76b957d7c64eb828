// What the session page draws from its neighbours in the conversation: the subagent cards of the
// transcript and the in-session composer (handed a `registerFocus` beside the store).
import { SessionComposer, type SessionComposerStore } from "../../conversation/composer/prompt";
import { sessionComposerSeam, subagentCardSeam } from "../../conversation/seams";
import { SubagentCardForSeam } from "../../conversation/subagents";

subagentCardSeam.fill(SubagentCardForSeam);
sessionComposerSeam.fill((props: { store: unknown; registerFocus?: (focus: () => void) => void }) =>
  props?.store ? SessionComposer({ store: props.store as SessionComposerStore, registerFocus: props.registerFocus }) : null,
);
