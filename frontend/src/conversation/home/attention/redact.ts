// Credentials never leave the machine inside a home suggestion: every text taken from a session
// passes through these before it is shown as evidence or sent to the model.

const PRIVATE_KEY_BLOCK = /-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z0-9 ]*PRIVATE KEY-----|$)/g;
const FENCED_CODE = /```[\s\S]*?(?:```|$)/g;
const BEARER = /\bBearer\s+[A-Za-z0-9._~+/=-]+/gi;
// The secret, session and key prefixes API providers put in front of their tokens, then a long
// token; ordinary hyphenated words ("pre-configuration") are left alone.
const PREFIXED_KEY = /\b(?:sk|pk|rk|ak|gsk|xai|sess|key)-[A-Za-z0-9_-]{12,}/g;
// GitHub personal, OAuth and fine-grained tokens.
const GITHUB_TOKEN = /\b(?:gh[pousr]_|github_pat_)[A-Za-z0-9_]{12,}/g;
const JWT = /\b[A-Za-z0-9_-]{12,}\.[A-Za-z0-9_-]{12,}\.[A-Za-z0-9_-]{12,}/g;
const NAMED_SECRET = /\b(api[ _-]?key|access[ _-]?token|password|secret|authorization)(\s*[:=]\s*)("[^"]*"|'[^']*'|\S+)/gi;
const ANSI = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;

const OMITTED = "[credential omitted]";

/** The sanitiser of texts taken from sessions (English markers). */
export function redactCredentials(text: string): string {
  return text
    .replace(PRIVATE_KEY_BLOCK, OMITTED)
    .replace(FENCED_CODE, "[code omitted]")
    .replace(BEARER, `Bearer ${OMITTED}`)
    .replace(JWT, OMITTED)
    .replace(GITHUB_TOKEN, OMITTED)
    .replace(PREFIXED_KEY, OMITTED)
    .replace(NAMED_SECRET, (_all, name: string, separator: string) => `${name}${separator}${OMITTED}`)
    .replace(/\s+/g, " ")
    .trim();
}

const MODEL_OMITTED = "[凭据省略]";
const MODEL_NAMED_SECRET =
  /(api[ _-]?key|authorization|password|密码|口令|access[ _-]?token|refresh[ _-]?token)(\s*[:=：]\s*)("[^"]*"|'[^']*'|\S+)/gi;

/** The cleaner of texts summarised for the insights model (Chinese markers, colour codes gone). */
export function cleanForModel(text: string): string {
  return text
    .replace(PRIVATE_KEY_BLOCK, " [私钥省略] ")
    .replace(FENCED_CODE, " [代码省略] ")
    .replace(BEARER, `Bearer ${MODEL_OMITTED}`)
    .replace(GITHUB_TOKEN, MODEL_OMITTED)
    .replace(PREFIXED_KEY, MODEL_OMITTED)
    .replace(MODEL_NAMED_SECRET, (_all, name: string, separator: string) => `${name}${separator}${MODEL_OMITTED}`)
    .replace(ANSI, "")
    .replace(/\s+/g, " ")
    .trim();
}

/** Whether a text still holds something that looks like a credential. */
export function holdsCredential(text: string): boolean {
  const patterns = [PRIVATE_KEY_BLOCK, BEARER, GITHUB_TOKEN, PREFIXED_KEY, JWT, MODEL_NAMED_SECRET];
  return patterns.some((pattern) => {
    pattern.lastIndex = 0;
    const found = pattern.test(text);
    pattern.lastIndex = 0;
    return found;
  });
}
