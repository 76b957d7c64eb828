// The structured messages of device sharing in a person thread: a friend's request for a device
// (with the device picker and approve / decline for the owner), the answer to one, and a friend's
// new share with the offer to share a device back.
import { For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import type { ShareRequest, ShareResult } from "../sharing/shareMessages";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import type { FriendMessage } from "../workspace/records";

const tr = (key: FriendTextKey, values?: Record<string, string>) => friendText(currentLanguage(), key, values);

export function ShareResultLine(props: { result: ShareResult }) {
  return (
    <span class="fc-share-result" data-state={props.result.state}>
      {tr(props.result.state === "approved" ? "deviceRequestApproved" : "deviceRequestDenied")}
      <Show when={props.result.devices?.length}>: {props.result.devices!.join(", ")}</Show>
    </span>
  );
}

export function DeviceRequestCard(props: { controller: FriendsController; message: FriendMessage; request: ShareRequest }) {
  const s = props.controller.sharing;
  const incoming = () => props.message.direction === "in";
  const answered = () => s.shareCardResults()[props.request.id];
  const picking = () => s.picker()?.requestId === props.request.id;
  const peer = () => props.message.peer ?? props.controller.selectedPeer() ?? "";
  return (
    <div class="fc-card fc-request-card" data-request-id={props.request.id}>
      <p class="fc-card-title">{tr(incoming() ? "deviceRequestCardTitle" : "deviceRequestCardSentTitle")}</p>
      <p class="fc-card-desc">{tr("deviceRequestCardDesc")}</p>
      <Show when={props.request.reason}>
        <p class="fc-card-desc">{props.request.reason}</p>
      </Show>
      <Show when={answered()}>{(result) => <ShareResultLine result={result()} />}</Show>
      <Show when={incoming() && !answered()}>
        <Show when={picking()}>
          <fieldset class="fc-card-devices">
            <legend>{tr("deviceRequestSelectDevices")}</legend>
            <For each={s.activeOwnDevices()}>
              {(device) => (
                <label class="fc-check">
                  <input
                    type="checkbox"
                    checked={s.picker()!.selected.includes(device.deviceId)}
                    onChange={() => s.toggleDeviceRequestDevice(props.request.id, device.deviceId)}
                  />
                  <span>{props.controller.deviceLabel(device)}</span>
                  <Show when={device.local} fallback={<span class="fc-card-hint">{tr("deviceRequestOtherHint")}</span>}>
                    <span class="fc-tag">{tr("localDeviceTag")}</span>
                  </Show>
                </label>
              )}
            </For>
          </fieldset>
        </Show>
        <div class="fc-card-actions">
          <button type="button" class="fc-button" onClick={() => s.denyDeviceRequest(props.request.id, peer())}>
            {tr("decline")}
          </button>
          <button
            type="button"
            class="fc-button fc-button-primary"
            onClick={() => (picking() ? s.confirmDeviceRequestSelection(props.request.id, peer()) : s.openDeviceRequestPicker(props.request.id))}
          >
            {tr(picking() ? "share" : "accept")}
          </button>
        </div>
      </Show>
    </div>
  );
}

export function IncomingShareCard(props: { controller: FriendsController; message: FriendMessage }) {
  const c = props.controller;
  const s = c.sharing;
  const peer = () => props.message.peer ?? c.selectedPeer() ?? "";
  const eventId = () => props.message.eventId ?? `seq:${props.message.seq}`;
  const local = () => s.localShareableDevice();
  const shared = () => s.peerSharedDevice(peer());
  return (
    <div class="fc-card fc-share-card" data-event-id={eventId()}>
      <p class="fc-card-title">{tr("deviceSharedCardTitle")}</p>
      <p class="fc-card-desc">
        {tr("deviceSharedCardDesc", { name: c.personName(peer()), device: c.deviceLabel(shared() ?? undefined) })}
      </p>
      <Show when={!s.isShareEventAcknowledged(eventId())}>
        <Show
          when={!s.hasActiveShareToPeer(peer())}
          fallback={
            <>
              <p class="fc-card-hint">{tr("alreadyMutualShared")}</p>
              <div class="fc-card-actions">
                <button type="button" class="fc-button fc-button-primary" disabled={s.busy()} onClick={() => void s.confirmIncomingShare(peer(), eventId())}>
                  {tr("confirm")}
                </button>
              </div>
            </>
          }
        >
          <Show when={local()}>
            {(device) => (
              <label class="fc-check">
                <input type="checkbox" checked={s.isShareBackChecked(eventId())} onChange={(event) => s.setShareBackChecked(eventId(), event.currentTarget.checked)} />
                <span>
                  {tr("shareBackMyDevice", { device: c.deviceLabel(device()) })}
                  <span class="fc-card-hint block">{tr("shareBackMyDeviceHint")}</span>
                </span>
              </label>
            )}
          </Show>
          <div class="fc-card-actions">
            <button
              type="button"
              class="fc-button"
              disabled={s.busy()}
              onClick={() => {
                s.setShareBackChecked(eventId(), false);
                void s.confirmIncomingShare(peer(), eventId());
              }}
            >
              {tr("confirmReceiveOnly")}
            </button>
            <button type="button" class="fc-button fc-button-primary" disabled={s.busy()} onClick={() => void s.confirmIncomingShare(peer(), eventId())}>
              {tr(s.isShareBackChecked(eventId()) && local() ? "confirmAndShareBack" : "confirm")}
            </button>
          </div>
        </Show>
      </Show>
    </div>
  );
}
