// The in-session composer's send: clears the field and the attachments at once, sends, and on a
// failure gives back what the user typed unless they already typed something new.

export interface ComposerSendHooks {
  getText(): string;
  setText(text: string): void;
  getAttachments(): unknown[];
  setAttachments(attachments: unknown[]): void;
  send(text: string, attachments: unknown[]): Promise<unknown>;
  onSent?(text: string): void;
  onError?(error: unknown): void;
}

/** Answers false when there is nothing to send; true once the send has ended, whether it failed or not. */
export async function composerSend(hooks: ComposerSendHooks): Promise<boolean> {
  const text = hooks.getText();
  const attachments = hooks.getAttachments();
  if (text.trim() === "" && attachments.length === 0) return false;
  hooks.setText("");
  hooks.setAttachments([]);
  try {
    await hooks.send(text, attachments);
    hooks.onSent?.(text);
  } catch (error) {
    if (hooks.getText() === "") hooks.setText(text);
    if (hooks.getAttachments().length === 0) hooks.setAttachments(attachments);
    hooks.onError?.(error);
  }
  return true;
}
