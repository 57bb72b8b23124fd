// One question slot on the question step: its state (being written, failed, written,
// edited), its retry and regenerate buttons, and editing in place.
import { memo, useCallback, useId, useMemo, useState, type ReactNode } from 'react';
import { RefreshCw, RotateCcw, Pencil } from 'lucide-react';
import { messageForCode } from '../core/errors';
import { Button, Input } from '../core/ui';
import { EditBar } from '../richdoc/edit-bar';
import { isEmptyDoc, type RichDoc } from '../richdoc/model';
import { useEditableFields, type EditableField } from '../richdoc/use-editable-fields';
import { LEVEL_LABELS, type CognitiveLevel } from './levels';
import { isValidShortAnswer, SHORT_ANSWER_HINT } from './question-checks';
import {
  answerDraftOf,
  applyQuestionEdits,
  questionFields,
  sameAnswers,
  type AnswerDraft,
} from './question-edits';
import type { Question, QuestionCard, QuestionSlot } from './question-records';
import { ITEM_LETTERS, OPTION_LETTERS, PART_ROMAN } from './question-slots';

export const REGENERATE_FAILED = 'Sinh lại không thành công — nội dung cũ được giữ, bấm Thử lại.';

export interface QuestionCardViewProps {
  slot: QuestionSlot;
  card: QuestionCard | undefined;
  inFlight: boolean;
  /** "Thử lại": the same variant again. */
  onRetry: (slot: QuestionSlot, card: QuestionCard | undefined) => void;
  /** "Sinh lại": the next variant; the step asks first when the card was edited. */
  onRegenerate: (slot: QuestionSlot, card: QuestionCard) => void;
  /** "Xong": the edited question. */
  onSave: (slot: QuestionSlot, card: QuestionCard | undefined, question: Question) => void;
}

export function LevelTag({ level, code }: { level: CognitiveLevel; code: string }) {
  return (
    <span className="kx-level-tag">
      {LEVEL_LABELS[level]} · {code === '' ? '—' : code}
    </span>
  );
}

const NO_FIELDS: EditableField[] = [];

export const QuestionCardView = memo(function QuestionCardView(props: QuestionCardViewProps) {
  const { slot, card, inFlight, onRetry, onRegenerate, onSave } = props;
  const content = card?.content ?? null;
  const failed = card?.failed === true && !inFlight;
  const [draft, setDraft] = useState<AnswerDraft | null>(null);
  const fields = useMemo(() => (content ? questionFields(content) : NO_FIELDS), [content]);

  const onCommit = useCallback(
    (docs: Map<string, RichDoc>) => {
      if (!content) return;
      onSave(slot, card, applyQuestionEdits(content, docs, draft ?? answerDraftOf(content)));
    },
    [content, draft, slot, card, onSave],
  );
  const answersChanged =
    content !== null && draft !== null && !sameAnswers(draft, answerDraftOf(content));
  const edit = useEditableFields(fields, onCommit, { changed: answersChanged });
  const editing = edit.editing && content !== null;
  const byId = new Map(fields.map((f) => [f.id, f]));
  const field = (id: string) => {
    const f = byId.get(id);
    return f ? edit.render(f) : null;
  };

  const begin = () => {
    if (!content) return;
    setDraft(answerDraftOf(content));
    edit.begin();
  };

  return (
    <article
      className={editing ? 'kx-qcard kx-qcard--editing' : 'kx-qcard'}
      aria-label={`Phần ${PART_ROMAN[slot.part]} – Câu ${slot.number}`}
      aria-busy={inFlight || undefined}
    >
      <header className="kx-qcard__head">
        <strong className="kx-qcard__number">Câu {slot.number}</strong>
        <span className="kx-qcard__lesson">{slot.lessonTitle}</span>
        {slot.part !== 'p2' && <LevelTag level={slot.levels[0]} code={slot.yccdCodes[0]} />}
        {card?.edited && <span className="kx-qcard__badge">Đã sửa</span>}
        {!editing && (
          <span className="kx-qcard__actions">
            {failed && (
              <Button variant="secondary" size="sm" onClick={() => onRetry(slot, card)}>
                <RotateCcw aria-hidden="true" />
                Thử lại
              </Button>
            )}
            {content && (
              <>
                <Button variant="ghost" size="sm" disabled={inFlight} onClick={begin}>
                  <Pencil aria-hidden="true" />
                  Sửa
                </Button>
                <Button
                  variant="ghost"
                  size="sm"
                  disabled={inFlight}
                  aria-busy={inFlight || undefined}
                  onClick={() => card && onRegenerate(slot, card)}
                >
                  <RefreshCw aria-hidden="true" className={inFlight ? 'kx-spin' : undefined} />
                  Sinh lại
                </Button>
              </>
            )}
          </span>
        )}
      </header>
      {content && failed && <p className="kx-text-danger kx-qcard__line">{REGENERATE_FAILED}</p>}
      {content === null ? (
        failed ? (
          <p className="kx-text-danger kx-qcard__line">
            {messageForCode(card?.errorCode, 'Chưa soạn được câu này.')}
          </p>
        ) : (
          <div
            className="kx-qcard__placeholder kx-pulse"
            role="status"
            aria-label="Đang soạn câu"
            aria-busy="true"
          />
        )
      ) : (
        <div className="kx-qcard__body kx-qcard__doc">
          <QuestionBody
            slot={slot}
            question={content}
            editing={editing}
            draft={draft}
            setDraft={setDraft}
            field={field}
          />
          {(editing || !isEmptyDoc(content.solution)) && (
            <section className="kx-qcard__solution" aria-label="Lời giải">
              <h4>Lời giải</h4>
              {field('solution')}
            </section>
          )}
        </div>
      )}
      {editing && <EditBar onDone={edit.commit} onCancel={edit.cancel} />}
    </article>
  );
});

function QuestionBody(props: {
  slot: QuestionSlot;
  question: Question;
  editing: boolean;
  draft: AnswerDraft | null;
  setDraft: (draft: AnswerDraft) => void;
  field: (id: string) => ReactNode;
}) {
  const { slot, question, editing, draft, setDraft, field } = props;
  switch (question.kind) {
    case 'mcq': {
      const answer = draft?.kind === 'mcq' && editing ? draft.answer : question.answer;
      return (
        <>
          {field('stem')}
          <ol className="kx-qcard__options">
            {question.options.map((_, i) => (
              <li key={i}>
                <strong className="kx-qcard__letter">{OPTION_LETTERS[i]}.</strong>
                <div className="kx-qcard__option">{field(`option.${i}`)}</div>
              </li>
            ))}
          </ol>
          {editing ? (
            <AnswerChoice
              label="Đáp án đúng"
              choices={OPTION_LETTERS.map((letter, i) => ({ value: i, label: letter }))}
              value={answer}
              onChange={(v) => setDraft({ kind: 'mcq', answer: v })}
            />
          ) : (
            <p className="kx-qcard__answer">
              Đáp án: <strong>{answer === null ? '—' : OPTION_LETTERS[answer]}</strong>
            </p>
          )}
        </>
      );
    }
    case 'tf': {
      const answers =
        draft?.kind === 'tf' && editing ? draft.answers : question.items.map((i) => i.answer);
      const word = (a: boolean | null) => (a === null ? '—' : a ? 'Đúng' : 'Sai');
      return (
        <>
          {field('lead')}
          <ol className="kx-qcard__items">
            {question.items.map((_, i) => (
              <li key={i}>
                <div className="kx-qcard__item">
                  <strong className="kx-qcard__letter">{ITEM_LETTERS[i]})</strong>
                  <div className="kx-qcard__option">{field(`item.${i}`)}</div>
                  {slot.levels[i] && (
                    <LevelTag level={slot.levels[i]} code={slot.yccdCodes[i] ?? ''} />
                  )}
                </div>
                {editing && (
                  <AnswerChoice
                    label={`Đáp án ý ${ITEM_LETTERS[i]}`}
                    choices={[
                      { value: true, label: 'Đúng' },
                      { value: false, label: 'Sai' },
                    ]}
                    value={answers[i] ?? null}
                    onChange={(v) => {
                      const next = [...answers];
                      next[i] = v;
                      setDraft({ kind: 'tf', answers: next });
                    }}
                  />
                )}
              </li>
            ))}
          </ol>
          {!editing && (
            <p className="kx-qcard__answer">
              Đáp án:{' '}
              <strong>{answers.map((a, i) => `${ITEM_LETTERS[i]}) ${word(a)}`).join(' · ')}</strong>
            </p>
          )}
        </>
      );
    }
    case 'short': {
      const answer = draft?.kind === 'short' && editing ? draft.answer : question.answer;
      return (
        <>
          {field('stem')}
          {editing ? (
            <ShortAnswerField
              value={answer}
              onChange={(v) => setDraft({ kind: 'short', answer: v })}
            />
          ) : (
            <>
              <p className="kx-qcard__answer">
                Đáp số: <strong>{answer === '' ? '—' : answer}</strong>
              </p>
              {!isValidShortAnswer(answer) && (
                <p className="kx-text-danger kx-qcard__hint">{SHORT_ANSWER_HINT}</p>
              )}
            </>
          )}
        </>
      );
    }
  }
}

/** A radio group named by its label; each group has its own name, so groups never mix. */
export function AnswerChoice<T extends number | boolean>(props: {
  label: string;
  choices: readonly { value: T; label: string }[];
  value: T | null;
  onChange: (value: T) => void;
}) {
  const name = useId();
  return (
    <div className="kx-answer-choice kx-no-print" role="radiogroup" aria-label={props.label}>
      <span className="kx-answer-choice__label">{props.label}:</span>
      {props.choices.map((c) => (
        <label key={String(c.value)} className="kx-answer-choice__option">
          <input
            type="radio"
            name={name}
            checked={props.value === c.value}
            onChange={() => props.onChange(c.value)}
          />
          {c.label}
        </label>
      ))}
    </div>
  );
}

export function ShortAnswerField(props: { value: string; onChange: (value: string) => void }) {
  const id = useId();
  const invalid = !isValidShortAnswer(props.value);
  return (
    <div className="kx-short-answer">
      <label htmlFor={id} className="kx-label">
        Đáp số
      </label>
      <Input
        id={id}
        value={props.value}
        maxLength={8}
        aria-invalid={invalid || undefined}
        aria-describedby={invalid ? `${id}-hint` : undefined}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {invalid && (
        <p id={`${id}-hint`} className="kx-text-danger kx-qcard__hint">
          {SHORT_ANSWER_HINT}
        </p>
      )}
    </div>
  );
}
