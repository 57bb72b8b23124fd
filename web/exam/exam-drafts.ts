// Exam drafts: the stored record and its check, the repository over `examDrafts`, saving
// the exam in the store, and turning a stored draft back into store fields.
import type { Clock } from '../core/clock';
import { createDraftRepository, type DraftRepository } from '../core/drafts/draft-repository';
import { subjectLabel } from '../core/education';
import { AppError } from '../core/errors';
import type { Ids } from '../core/ids';
import { failureText, type Logger } from '../core/logger';
import { err, ok, type Result } from '../core/result';
import type { StorageAdapter } from '../core/storage/storage-adapter';
import { commitChangedEdits } from '../core/unsaved/open-edits';
import { useExamStore, type ExamFields, type ExamStep } from './exam-store';
import { LEVELS, PARTS } from './levels';
import { lessonsForSetup, pruneCells, type LessonCells, type PartCells } from './matrix';
import { loadDraftQuestions, questionsForDraft, type StoredCard } from './question-storage';
import { examTypeLabel, type ExamSetup, type RatioInput, type StructureInput } from './structure';

export const EXAM_DRAFTS_KEY = 'examDrafts';

export interface ExamDraft {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  setup: ExamSetup;
  structureInput: StructureInput;
  ratioInput: RatioInput;
  selected: string[];
  cells: LessonCells;
  step: ExamStep;
  locked: boolean;
  questions: Record<string, StoredCard>;
  examSessionId?: string;
}

/** The question cards: what a listing leaves out. */
const EXAM_BULKY = ['questions'] as const;
export type ExamSummary = Omit<ExamDraft, (typeof EXAM_BULKY)[number]>;

export type ExamDraftRepository = DraftRepository<ExamDraft, ExamSummary>;

/**
 * A stored count beyond this is damage, not a matrix: parts hold at most 40 questions or
 * 32 items, and slots are built one per counted question.
 */
const MAX_STORED_COUNT = 1000;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isText = (value: unknown): value is string => typeof value === 'string';

function isPartCells(value: unknown): value is PartCells {
  return (
    isRecord(value) &&
    PARTS.every((p) => {
      const part = value[p];
      return (
        isRecord(part) &&
        LEVELS.every((l) => {
          const n = part[l];
          return Number.isInteger(n) && (n as number) >= 0 && (n as number) <= MAX_STORED_COUNT;
        })
      );
    })
  );
}

/**
 * Whether a stored entry is an exam draft; the cards are checked only when it is opened (and
 * a summary, which has none, passes exactly when its draft does).
 */
export function isExamDraft(entry: unknown): entry is ExamDraft {
  if (!isRecord(entry)) return false;
  const { id, title, createdAt, updatedAt, setup, structureInput, ratioInput } = entry;
  const { selected, cells, step, locked } = entry;
  return (
    isText(id) &&
    isText(title) &&
    isText(createdAt) &&
    isText(updatedAt) &&
    isRecord(setup) &&
    isText(setup.examType) &&
    typeof setup.duration === 'number' &&
    (setup.grade === null || typeof setup.grade === 'number') &&
    isText(setup.bookSeries) &&
    isText(setup.subject) &&
    isRecord(structureInput) &&
    PARTS.every((p) => {
      const part = structureInput[p];
      return isRecord(part) && isText(part.questions) && isText(part.points);
    }) &&
    isRecord(ratioInput) &&
    LEVELS.every((l) => isText(ratioInput[l])) &&
    Array.isArray(selected) &&
    selected.every(isText) &&
    isRecord(cells) &&
    Object.values(cells).every(isPartCells) &&
    (step === 1 || step === 2 || step === 3) &&
    typeof locked === 'boolean'
  );
}

export function createExamDraftRepository(
  storage: StorageAdapter,
  logger: Logger,
): ExamDraftRepository {
  return createDraftRepository<ExamDraft, (typeof EXAM_BULKY)[number]>({
    storage,
    key: EXAM_DRAFTS_KEY,
    isValid: isExamDraft,
    bulky: EXAM_BULKY,
    logger,
    event: 'exam-draft',
  });
}

/** "Ma trận Giữa kỳ I – Toán 12"; without a grade the text ends after the subject. */
export function examDraftTitle(setup: ExamSetup): string {
  const grade = setup.grade === null ? '' : String(setup.grade);
  return `Ma trận ${examTypeLabel(setup.examType)} – ${subjectLabel(setup.subject)} ${grade}`.trim();
}

export interface ExamSaveDeps {
  drafts: ExamDraftRepository;
  clock: Clock;
  ids: Ids;
  logger: Logger;
}

/**
 * Saves the exam as it is now. Nothing to save (no lesson in scope) gives undefined. A
 * change made while the draft is written stays marked unsaved.
 */
export async function saveExamDraft(deps: ExamSaveDeps): Promise<Result<string> | undefined> {
  const { drafts, clock, ids, logger } = deps;
  if (useExamStore.getState().selected.length === 0) return undefined;
  // Questions open in their editors go into the draft as if "Xong" had been pressed.
  commitChangedEdits('exam');
  const state = useExamStore.getState();
  let draftId = state.draftId ?? '';
  try {
    draftId = state.draftId ?? ids.next();
    const now = clock.now().toISOString();
    const createdAt = state.createdAt ?? now;
    const draft: ExamDraft = {
      id: draftId,
      title: examDraftTitle(state.setup),
      createdAt,
      updatedAt: now,
      setup: state.setup,
      structureInput: state.structureInput,
      ratioInput: state.ratioInput,
      selected: state.selected,
      cells: state.cells,
      step: state.step,
      locked: state.locked,
      questions: questionsForDraft(state.questions),
      ...(state.examSessionId ? { examSessionId: state.examSessionId } : {}),
    };
    const saved = await drafts.save(draft);
    if (!saved.ok) {
      const cause = saved.error.cause;
      logger.error('exam-draft-save-failed', {
        code: saved.error.code,
        draftId,
        cause: cause === undefined ? '' : failureText(cause),
      });
      return saved;
    }
    useExamStore
      .getState()
      .markSaved(draftId, createdAt, { revision: state.revision, examSerial: state.examSerial });
    logger.info('exam-draft-saved', { draftId });
    return ok(draftId);
  } catch (thrown) {
    const error = new AppError('DRAFT_SAVE_FAILED', 'lỗi không mong đợi khi lưu', [], {
      cause: thrown,
    });
    logger.error('exam-draft-save-failed', {
      code: error.code,
      draftId,
      cause: failureText(thrown),
    });
    return err(error);
  }
}

export interface OpenedExamDraft {
  /** What `load` takes. */
  fields: ExamFields;
  /** Lessons (with their cells) that the catalogue no longer has were left out. */
  lessonsDropped: boolean;
  /** Stored cards that could not be read. */
  questionsDropped: number;
}

function copyCells(cells: PartCells): PartCells {
  const part = (p: keyof PartCells) => ({
    biet: cells[p].biet,
    hieu: cells[p].hieu,
    van_dung: cells[p].van_dung,
  });
  return { p1: part('p1'), p2: part('p2'), p3: part('p3') };
}

/**
 * The store fields of a stored draft, fitted to today's catalogue. Only the known fields are
 * taken over. A locked draft that lost lessons reopens unlocked on the matrix, so the
 * teacher sees what changed instead of a confirmed paper with questions missing.
 */
export function openedDraftFields(draft: ExamDraft, ids: Ids): OpenedExamDraft {
  const { setup: s, structureInput: si, ratioInput: ri } = draft;
  const setup: ExamSetup = {
    examType: s.examType,
    duration: s.duration,
    grade: s.grade,
    bookSeries: s.bookSeries,
    subject: s.subject,
  };
  const lessons = lessonsForSetup(setup);
  const known = new Set(lessons.map((l) => l.id));
  const pruned = pruneCells(draft.cells, lessons);
  const cells: LessonCells = {};
  for (const [id, record] of Object.entries(pruned.cells)) cells[id] = copyCells(record);
  const selected = draft.selected.filter((id) => known.has(id));
  const lessonsDropped = pruned.dropped || selected.length < draft.selected.length;
  const { cards, dropped } = loadDraftQuestions(draft.questions);
  const reopen = lessonsDropped && draft.locked;
  return {
    fields: {
      draftId: draft.id,
      createdAt: draft.createdAt,
      setup,
      structureInput: {
        p1: { questions: si.p1.questions, points: si.p1.points },
        p2: { questions: si.p2.questions, points: si.p2.points },
        p3: { questions: si.p3.questions, points: si.p3.points },
      },
      ratioInput: { biet: ri.biet, hieu: ri.hieu, van_dung: ri.van_dung },
      selected,
      cells,
      step: reopen ? 1 : draft.step,
      locked: reopen ? false : draft.locked,
      questions: cards,
      examSessionId:
        typeof draft.examSessionId === 'string' && draft.examSessionId !== ''
          ? draft.examSessionId
          : ids.next(),
    },
    lessonsDropped,
    questionsDropped: dropped,
  };
}
