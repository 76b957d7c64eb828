// A group message that carries files: its text, then the files through the friends attachment
// view when this device has a delivery to fetch them from (with their polled transfer states),
// else a plain list of names and sizes.
import { createMemo, For, onMount, Show } from "solid-js";
import { FriendAttachments, formatBytes } from "../files";
import type { FriendMessage } from "../workspace/records";
import type { GroupAttachments } from "./attachmentTexts";
import { fileLabel } from "./groupDisplay";
import { attachmentIds, createFileStatusPoll, deliveryForUser, type CardDelivery } from "./groupFileCard";
import type { GroupMessage } from "./groupRecords";

export interface GroupFileCardProps {
  message: GroupMessage;
  attachments: GroupAttachments;
  sentByUser: boolean;
  account: string | null;
  localDeviceId: string | null;
}

function FileList(props: { attachments: GroupAttachments }) {
  return (
    <ul class="fc-group-files">
      <For each={props.attachments.files}>
        {(file) => (
          <li class="fc-group-file">
            <span class="fc-group-file-label">{fileLabel(file)}</span>
            <span class="truncate">{file.name}</span>
            <span class="text-muted">{formatBytes(file.size)}</span>
          </li>
        )}
      </For>
    </ul>
  );
}

function DeliveredFiles(props: { message: GroupMessage; attachments: GroupAttachments; chosen: CardDelivery }) {
  const { delivery, direction } = props.chosen;
  const ids = attachmentIds(delivery, props.attachments.files);
  const poll = createFileStatusPoll({ request: delivery.requestId, direction, ids });
  onMount(() => void poll.refresh());
  // One list of attachment records for the card's life, so the view keeps its cards across polls.
  const attachments = props.attachments.files.map((file, index) => ({ id: ids[index]!, name: file.name, kind: file.kind, mime: file.mime, size: file.size, sha256: file.sha256 }));
  const asFriendMessage = (): FriendMessage => ({
    seq: props.message.seq,
    conversation: `group:${props.message.groupId}`,
    direction,
    // Incoming group files are offered, not pushed: without a state they read as ready to fetch.
    kind: direction === "in" ? "person.text" : "group.files",
    requestId: delivery.requestId,
    attachments,
    attachmentStates: poll.states(),
  });
  return <FriendAttachments message={asFriendMessage()} onChanged={() => void poll.refresh()} />;
}

export function GroupFileCard(props: GroupFileCardProps) {
  // Recomputed when this device's id arrives after the card; the files view only restarts when the choice changes.
  const chosen = createMemo(() => deliveryForUser(props.attachments, props.sentByUser, props.account, props.localDeviceId), undefined, {
    equals: (a, b) => a?.delivery.requestId === b?.delivery.requestId && a?.direction === b?.direction,
  });
  return (
    <div class="fc-group-card" data-delivery={chosen()?.direction ?? "none"}>
      <Show when={props.attachments.text}>
        <div>{props.attachments.text}</div>
      </Show>
      <Show when={chosen()} keyed fallback={<FileList attachments={props.attachments} />}>
        {(found) => <DeliveredFiles message={props.message} attachments={props.attachments} chosen={found} />}
      </Show>
    </div>
  );
}
