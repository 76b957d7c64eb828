// Cleaning what the auxiliary model answers: a ghost completion keeps only the new words of one
// short continuation; a polished text drops what it echoed of its surroundings.

const LEADING_PUNCTUATION = /^[，、。！？；：,.!?;:…—·]+/;
const SENTENCE_END = /[。！？!?]/g;

export function cleanGhostAnswer(answer: string, typed: string, maxSentence = 1): string {
  let text = answer;
  // The model often repeats the end of the input: drop the longest such suffix it starts with.
  for (let length = Math.min(typed.length, text.length); length > 0; length -= 1) {
    if (text.startsWith(typed.slice(typed.length - length))) {
      text = text.slice(length);
      break;
    }
  }
  text = text.trimStart().replace(LEADING_PUNCTUATION, "").trim();
  let cut = text.length;
  let ends = 0;
  for (const match of text.matchAll(SENTENCE_END)) {
    ends += 1;
    if (ends === maxSentence) {
      cut = match.index + 1;
      break;
    }
  }
  const newline = text.indexOf("\n");
  if (newline >= 0 && newline < cut) cut = newline;
  text = text.slice(0, cut);
  return text.length < 2 ? "" : text;
}

/** The polished text, or "" when nothing is left. */
export function cleanPolishAnswer(answer: string, before: string, after: string): string {
  let text = answer.trim();
  const following = after.trim();
  if (following.length >= 8) {
    const at = text.indexOf(following.slice(0, 24));
    if (at > 0) text = text.slice(0, at);
  }
  const preceding = before.trim();
  if (preceding.length >= 8) {
    const tail = preceding.slice(-24);
    if (text.startsWith(tail)) text = text.slice(tail.length);
  }
  return text.trim();
}
