// One exam question from the service for one slot, of the kind its part requires.
import { AppError } from '../core/errors';
import type { ExamQuestionRequest, Question } from '../exam/question-records';
import { PART_KIND } from '../exam/question-records';
import type { ExamPart } from '../exam/levels';
import { emptyDoc } from '../richdoc/model';
import { parseMarkdownLite } from '../richdoc/markup';
import type { ApiClient } from './client';
import { isRecord } from './json';
import type { ExamQuestionGenerator } from './generators';

/** The request body, members in wire order; the slot's outcome codes travel as whole outcomes. */
export function questionBody(request: ExamQuestionRequest, variant: number) {
  const { slot } = request;
  return {
    examSessionId: request.examSessionId,
    subject: request.subject,
    grade: request.grade,
    slot: {
      key: slot.key,
      part: slot.part,
      lessonId: slot.lessonId,
      lessonTitle: slot.lessonTitle,
      levels: [...slot.levels],
      number: slot.number,
    },
    yccd: request.yccd.map((o) => ({
      code: o.code,
      text: o.text,
      cognitiveLevel: o.cognitiveLevel,
    })),
    variant,
  };
}

const invalid = () => new AppError('GENERATION_INVALID', 'máy chủ trả sai dạng câu hỏi');

function text(v: unknown): string {
  if (typeof v !== 'string') throw invalid();
  return v;
}

/** Checks a reply against the part's kind and converts it; GENERATION_INVALID otherwise. */
export function questionFromReply(part: ExamPart, reply: unknown): Question {
  if (!isRecord(reply) || reply['kind'] !== PART_KIND[part]) throw invalid();
  // A solution that is neither text nor absent is a malformed reply, not a crash.
  const s = reply['solution'];
  if (s !== undefined && s !== null && typeof s !== 'string') throw invalid();
  const solution = typeof s === 'string' ? parseMarkdownLite(s) : emptyDoc();

  if (reply['kind'] === 'mcq') {
    const options = reply['options'];
    const answer = reply['answer'];
    const stem = text(reply['stem']);
    if (!Array.isArray(options) || options.length !== 4) throw invalid();
    const optionTexts = options.map(text);
    if (answer !== 0 && answer !== 1 && answer !== 2 && answer !== 3) throw invalid();
    return {
      kind: 'mcq',
      stem: parseMarkdownLite(stem),
      options: optionTexts.map(parseMarkdownLite),
      answer,
      solution,
    };
  }
  if (reply['kind'] === 'tf') {
    const lead = text(reply['lead']);
    const items = reply['items'];
    if (!Array.isArray(items) || items.length !== 4) throw invalid();
    const checked = items.map((item) => {
      if (!isRecord(item) || typeof item['answer'] !== 'boolean') throw invalid();
      return { text: text(item['text']), answer: item['answer'] };
    });
    return {
      kind: 'tf',
      lead: parseMarkdownLite(lead),
      items: checked.map((i) => ({ text: parseMarkdownLite(i.text), answer: i.answer })),
      solution,
    };
  }
  return {
    kind: 'short',
    stem: parseMarkdownLite(text(reply['stem'])),
    answer: text(reply['answer']),
    solution,
  };
}

export function createHttpExamQuestionGenerator(client: ApiClient): ExamQuestionGenerator {
  return {
    async generate(request, variant, signal) {
      if (!request.examSessionId) {
        throw new AppError('GENERATION_FAILED', 'thiếu mã đề (examSessionId)');
      }
      const reply = await client.post('/v1/exam/question', questionBody(request, variant), {
        signal,
        requestId: request.requestId || undefined,
      });
      return questionFromReply(request.slot.part, reply);
    },
  };
}
