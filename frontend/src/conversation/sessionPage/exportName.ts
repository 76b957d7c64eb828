// The file name of a session's HTML export: the title (else the id) with characters that file
// systems refuse replaced by "_", cut to 80 characters, plus ".html".

// Less-than, greater-than, colon, double quote, slash, backslash, bar, question mark, asterisk
// and the control characters.
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;
const MAX_LENGTH = 80;

function cleaned(text: string): string {
  return Array.from(text.replace(UNSAFE, "_")).slice(0, MAX_LENGTH).join("");
}

export function exportFileName(title: string, sessionId: string): string {
  const base = cleaned(title.trim()) || cleaned(sessionId) || "session";
  return `${base}.html`;
}
