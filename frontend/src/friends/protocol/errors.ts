// The two error classes of the friends code. Callers tell them apart by class and read `code`.

/** A record from or for the friends bridge broke a rule; `message` and `code` are the same code. */
export class FriendProtocolError extends Error {
  readonly code: string;

  constructor(code = "invalid_envelope") {
    super(code);
    this.name = "FriendProtocolError";
    this.code = code;
  }
}

/** A friends bridge request failed, or was refused before it was sent. */
export class FriendBridgeError extends Error {
  readonly code: string;
  readonly status: number;

  constructor(code: string, status = 400) {
    super(code);
    this.name = "FriendBridgeError";
    this.code = code;
    this.status = status;
  }
}
