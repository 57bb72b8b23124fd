// Step 3: one card per question slot, filled by the generation queue; the progress line and
// the ways back to the matrix and the đặc tả.
import { useCallback, useMemo, useState } from 'react';
import { Button, ConfirmDialog } from '../core/ui';
import { useExamStore } from './exam-store';
import { PARTS } from './levels';
import { QuestionCardView } from './question-card';
import type { Question, QuestionCard, QuestionSlot } from './question-records';
import { PART_TITLES } from './question-slots';

export interface QuestionsStepProps {
  slots: readonly QuestionSlot[];
  loading: ReadonlySet<string>;
  run: (slot: QuestionSlot, variant: number) => void;
}

const exam = () => useExamStore.getState();

export function QuestionsStep({ slots, loading, run }: QuestionsStepProps) {
  const cards = useExamStore((s) => s.questions);
  const sessionId = useExamStore((s) => s.examSessionId);
  const [asking, setAsking] = useState<{ slot: QuestionSlot; card: QuestionCard } | null>(null);

  const byPart = useMemo(
    () => PARTS.map((part) => ({ part, slots: slots.filter((s) => s.part === part) })),
    [slots],
  );
  const done = slots.filter(
    (s) => Object.hasOwn(cards, s.key) && cards[s.key].content !== null,
  ).length;

  const onRetry = useCallback(
    (slot: QuestionSlot, card: QuestionCard | undefined) => run(slot, card?.variant ?? 0),
    [run],
  );
  const onRegenerate = useCallback(
    (slot: QuestionSlot, card: QuestionCard) => {
      if (card.edited) setAsking({ slot, card });
      else run(slot, card.variant + 1);
    },
    [run],
  );
  // An edit kept while its step is left lands in the exam it was made in (unlocking keeps
  // the session); never in another exam opened meanwhile.
  const onSave = useCallback(
    (slot: QuestionSlot, card: QuestionCard | undefined, question: Question) => {
      if (exam().examSessionId !== sessionId) return;
      exam().setQuestion(slot.key, {
        variant: card?.variant ?? 0,
        edited: true,
        content: question,
      });
    },
    [sessionId],
  );

  return (
    <section className="kx-exam-step" aria-label="Soạn đề">
      <div className="kx-exam-bar kx-exam-bar--top">
        {loading.size > 0 ? (
          <p className="kx-exam-progress" role="status" aria-label="Tiến độ soạn đề">
            Đang soạn {done}/{slots.length} câu
          </p>
        ) : (
          <p className="kx-exam-progress" role="status">
            {slots.length} câu theo ma trận đã xác nhận.
          </p>
        )}
        <Button variant="secondary" size="sm" onClick={() => exam().goStep(1)}>
          Xem ma trận
        </Button>
        <Button variant="secondary" size="sm" onClick={() => exam().goStep(2)}>
          Xem bản đặc tả
        </Button>
        <Button variant="secondary" size="sm" onClick={() => exam().unlock()}>
          Sửa ma trận
        </Button>
      </div>
      <div className="kx-exam-step__scroll">
        {byPart
          .filter((group) => group.slots.length > 0)
          .map((group) => (
            <section
              key={group.part}
              className="kx-exam-part-cards"
              aria-label={PART_TITLES[group.part]}
            >
              <h2 className="kx-exam-section__title">{PART_TITLES[group.part]}</h2>
              {group.slots.map((slot) => (
                <QuestionCardView
                  key={slot.key}
                  slot={slot}
                  card={Object.hasOwn(cards, slot.key) ? cards[slot.key] : undefined}
                  inFlight={loading.has(slot.key)}
                  onRetry={onRetry}
                  onRegenerate={onRegenerate}
                  onSave={onSave}
                />
              ))}
            </section>
          ))}
      </div>
      <ConfirmDialog
        open={asking !== null}
        title="Sinh lại câu đã sửa?"
        description="Nội dung thầy cô đã sửa ở câu này sẽ được thay bằng câu mới."
        cancelLabel="Hủy"
        confirmLabel="Sinh lại"
        onCancel={() => setAsking(null)}
        onConfirm={() => {
          if (asking) run(asking.slot, asking.card.variant + 1);
          setAsking(null);
        }}
      />
    </section>
  );
}
