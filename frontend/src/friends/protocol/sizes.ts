// Sizes shared by the friends file transfer.

/** One upload block; upload positions count in blocks. */
export const FRIEND_UPLOAD_BLOCK_BYTES = 32 * 1024;
/** Blocks sent in one upload request (2 MiB), also the hashing slice. */
export const FRIEND_UPLOAD_BLOCKS_PER_REQUEST = 64;
/** The attachment limit a conversation has unless the daemon announces the larger one. */
export const FRIEND_ATTACHMENT_DEFAULT_LIMIT_BYTES = 1024 ** 3;
/** The largest file that can be sent at all. */
export const FRIEND_ATTACHMENT_MAX_BYTES = 10 * 1024 ** 3;
