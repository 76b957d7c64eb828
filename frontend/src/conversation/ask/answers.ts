// Building the answer payload of an ask card, and the check every payload passes before it is sent.
import { validateFormAnswer, type PatternVerdict, type QuestionAnswer } from "./formValidation";
import { MAX_TEXT, isChoiceControl, isFormQuestion, optionValue, type AskQuestion } from "./questions";

export interface AnswerPayload {
  answers: QuestionAnswer[];
  timedOut?: true;
}

export class AnswerBuildError extends Error {}

function textAnswer(question: AskQuestion, chosen: string[]): QuestionAnswer {
  if (chosen.length > 1) throw new AnswerBuildError("Only one text answer is supported per control");
  const fallback = typeof question.defaultValue === "string" ? question.defaultValue : "";
  return { id: question.id, selectedOptions: [], customInput: chosen[0] ?? fallback };
}

function choiceAnswer(question: AskQuestion, chosen: string[]): QuestionAnswer {
  const form = isFormQuestion(question);
  const known = new Set(question.options.map((option) => (form ? optionValue(option) : option.label)));
  const selectedOptions = chosen.filter((value) => known.has(value));
  const custom = chosen.filter((value) => !known.has(value));
  if (custom.length > 1 || (custom.length > 0 && form && question.other !== true)) {
    throw new AnswerBuildError("Only one custom answer is supported per question");
  }
  const answer: QuestionAnswer = { id: question.id, selectedOptions };
  if (custom.length === 1) answer.customInput = custom[0];
  return answer;
}

/** Whether a payload answers exactly these questions; form answers must validate. */
export function checkPayload(questions: AskQuestion[], payload: unknown, verdict?: PatternVerdict): payload is AnswerPayload {
  if (typeof payload !== "object" || payload === null) return false;
  const { answers, timedOut } = payload as Record<string, unknown>;
  if (!Array.isArray(answers) || answers.length !== questions.length) return false;
  if (timedOut !== undefined && timedOut !== true) return false;
  return questions.every((question, index) => {
    const answer = answers[index] as QuestionAnswer | null;
    if (typeof answer !== "object" || answer === null || answer.id !== question.id) return false;
    const selected = answer.selectedOptions;
    if (!Array.isArray(selected) || !selected.every((s) => typeof s === "string") || new Set(selected).size !== selected.length) return false;
    if (answer.customInput !== undefined && typeof answer.customInput !== "string") return false;
    if (isFormQuestion(question)) return validateFormAnswer(question, answer, timedOut === true, verdict) === null;
    const labels = new Set(question.options.map((option) => option.label));
    if (!selected.every((label) => labels.has(label))) return false;
    if (answer.customInput !== undefined && answer.customInput.length > MAX_TEXT) return false;
    const choices = selected.length + (answer.customInput !== undefined ? 1 : 0);
    return question.multi === true || choices <= 1;
  });
}

/** The payload for the card's chosen strings per question; throws an `AnswerBuildError` when refused. */
export function buildAnswer(questions: AskQuestion[], chosen: string[][], timedOut = false, verdict?: PatternVerdict): AnswerPayload {
  if (chosen.length !== questions.length) throw new AnswerBuildError("Question count changed");
  const answers = questions.map((question, index) => {
    const textLike = isFormQuestion(question) && !isChoiceControl(question.control);
    const strings = chosen[index] ?? [];
    return textLike ? textAnswer(question, strings) : choiceAnswer(question, strings);
  });
  const payload: AnswerPayload = timedOut ? { answers, timedOut: true } : { answers };
  if (!checkPayload(questions, payload, verdict)) throw new AnswerBuildError("Invalid ask answer");
  return payload;
}
