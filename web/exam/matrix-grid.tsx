// The matrix as a table: one band per chapter, one row per lesson with a stepper per part
// and level, and the totals. Rows are memoised on their lesson's cell record, so a stepper
// click re-renders one row and the totals, not the whole grid.
import { memo, useEffect, useRef } from 'react';
import { Minus, Plus } from 'lucide-react';
import { formatDecimal } from './structure';
import { LEVEL_LABELS, LEVELS, PART_LABELS, PARTS, unitWord } from './levels';
import type { CognitiveLevel, ExamPart } from './levels';
import type { LessonCells, MatrixLesson, PartCells } from './matrix';
import { cellLabel, type MatrixChapter } from './exam-view';

export type BumpHandler = (
  lessonId: string,
  part: ExamPart,
  level: CognitiveLevel,
  step: 1 | -1,
) => void;

export interface MatrixGridProps {
  chapters: readonly MatrixChapter[];
  /** The ids in scope. */
  selected: readonly string[];
  cells: LessonCells;
  /** Points per lesson; none without an evaluation. */
  lessonPoints: Readonly<Record<string, number>> | null;
  totalPoints: number | null;
  locked: boolean;
  onToggleLesson: (lesson: MatrixLesson, on: boolean) => void;
  onToggleChapter: (chapter: MatrixChapter) => void;
  onBump: BumpHandler;
}

const COLUMNS = 11;

export function MatrixGrid(props: MatrixGridProps) {
  const { chapters, selected, cells, lessonPoints, totalPoints, locked } = props;
  const scope = new Set(selected);
  const totals = columnTotals(cells, selected);
  return (
    <div className="kx-matrix-scroll">
      <table className="kx-matrix" aria-label="Ma trận đề kiểm tra">
        <thead>
          <tr>
            <th rowSpan={2} scope="col" className="kx-matrix__lesson-head">
              Bài học (phạm vi kiểm tra)
            </th>
            {PARTS.map((p) => (
              <th key={p} colSpan={3} scope="colgroup">
                {PART_LABELS[p]} · {unitWord(p)}
              </th>
            ))}
            <th rowSpan={2} scope="col">
              Điểm
            </th>
          </tr>
          <tr>
            {PARTS.flatMap((p) =>
              LEVELS.map((l) => (
                <th key={`${p}-${l}`} scope="col" className="kx-matrix__level-head">
                  {LEVEL_LABELS[l]}
                </th>
              )),
            )}
          </tr>
        </thead>
        {chapters.map((chapter) => {
          const inScope = chapter.lessons.filter((l) => scope.has(l.id)).length;
          const state =
            inScope === 0 ? 'none' : inScope === chapter.lessons.length ? 'all' : 'some';
          return (
            <tbody key={chapter.id}>
              <ChapterBand
                chapter={chapter}
                state={state}
                locked={locked}
                onToggle={props.onToggleChapter}
              />
              {chapter.lessons.map((lesson) => (
                <LessonRow
                  key={lesson.id}
                  lesson={lesson}
                  inScope={scope.has(lesson.id)}
                  record={Object.hasOwn(cells, lesson.id) ? cells[lesson.id] : undefined}
                  points={lessonPoints?.[lesson.id] ?? 0}
                  locked={locked}
                  onToggle={props.onToggleLesson}
                  onBump={props.onBump}
                />
              ))}
            </tbody>
          );
        })}
        <tfoot>
          <tr className="kx-matrix__totals">
            <th scope="row">Tổng</th>
            {PARTS.flatMap((p) =>
              LEVELS.map((l) => (
                <td key={`${p}-${l}`} className="kx-matrix__count">
                  {totals[p][l]}
                </td>
              )),
            )}
            <td className="kx-matrix__points">{formatDecimal(totalPoints ?? 0, 2)}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}

function columnTotals(cells: LessonCells, selected: readonly string[]): PartCells {
  const totals: PartCells = {
    p1: { biet: 0, hieu: 0, van_dung: 0 },
    p2: { biet: 0, hieu: 0, van_dung: 0 },
    p3: { biet: 0, hieu: 0, van_dung: 0 },
  };
  for (const id of selected) {
    if (!Object.hasOwn(cells, id)) continue;
    for (const p of PARTS) for (const l of LEVELS) totals[p][l] += cells[id][p][l];
  }
  return totals;
}

const ChapterBand = memo(function ChapterBand(props: {
  chapter: MatrixChapter;
  state: 'all' | 'some' | 'none';
  locked: boolean;
  onToggle: (chapter: MatrixChapter) => void;
}) {
  const { chapter, state, locked, onToggle } = props;
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <tr className="kx-matrix__chapter">
      <td colSpan={COLUMNS}>
        <label className="kx-matrix__check">
          <input
            ref={box}
            type="checkbox"
            aria-label={`Chọn ${chapter.title}`}
            checked={state === 'all'}
            disabled={locked}
            onChange={() => onToggle(chapter)}
          />
          <span>{chapter.title}</span>
        </label>
      </td>
    </tr>
  );
});

const LessonRow = memo(function LessonRow(props: {
  lesson: MatrixLesson;
  inScope: boolean;
  record: PartCells | undefined;
  points: number;
  locked: boolean;
  onToggle: (lesson: MatrixLesson, on: boolean) => void;
  onBump: BumpHandler;
}) {
  const { lesson, inScope, record, points, locked, onToggle, onBump } = props;
  return (
    <tr className={inScope ? 'kx-matrix__lesson' : 'kx-matrix__lesson kx-matrix__lesson--out'}>
      <th scope="row" className="kx-matrix__lesson-cell">
        <label className="kx-matrix__check">
          <input
            type="checkbox"
            aria-label={`Chọn ${lesson.title}`}
            checked={inScope}
            disabled={locked}
            onChange={(e) => onToggle(lesson, e.target.checked)}
          />
          <span className="kx-matrix__lesson-title" title={lesson.title}>
            {lesson.title}
          </span>
        </label>
        <span className="kx-matrix__periods">{lesson.periods} tiết</span>
      </th>
      {inScope ? (
        <>
          {PARTS.flatMap((p) =>
            LEVELS.map((l) => (
              <CellStepper
                key={`${p}-${l}`}
                lessonId={lesson.id}
                lessonTitle={lesson.title}
                part={p}
                level={l}
                count={record?.[p][l] ?? 0}
                closed={!lesson.levels.includes(l)}
                locked={locked}
                onBump={onBump}
              />
            )),
          )}
          <td className="kx-matrix__points">{formatDecimal(points, 2)}</td>
        </>
      ) : (
        <td colSpan={COLUMNS - 1} />
      )}
    </tr>
  );
});

export const CellStepper = memo(function CellStepper(props: {
  lessonId: string;
  lessonTitle: string;
  part: ExamPart;
  level: CognitiveLevel;
  count: number;
  closed: boolean;
  locked: boolean;
  onBump: BumpHandler;
}) {
  const { lessonId, lessonTitle, part, level, count, closed, locked, onBump } = props;
  if (closed) {
    return (
      <td
        className="kx-matrix__count kx-matrix__count--closed"
        title={`Bài này chưa có YCCĐ mức ${LEVEL_LABELS[level]}`}
      >
        –
      </td>
    );
  }
  const label = cellLabel(lessonTitle, part, level);
  return (
    <td className="kx-matrix__count">
      <div className="kx-stepper" role="group" aria-label={label}>
        {!locked && (
          <button
            type="button"
            className="kx-stepper__btn"
            aria-label={`Giảm ${label}`}
            disabled={count === 0}
            onClick={() => onBump(lessonId, part, level, -1)}
          >
            <Minus aria-hidden="true" />
          </button>
        )}
        <span className={count === 0 ? 'kx-stepper__n kx-stepper__n--zero' : 'kx-stepper__n'}>
          {count}
        </span>
        {!locked && (
          <button
            type="button"
            className="kx-stepper__btn"
            aria-label={`Tăng ${label}`}
            onClick={() => onBump(lessonId, part, level, 1)}
          >
            <Plus aria-hidden="true" />
          </button>
        )}
      </div>
    </td>
  );
});
