import type { ExamStep } from './exam-store';

const STEPS: readonly { step: ExamStep; label: string }[] = [
  { step: 1, label: 'Ma trận' },
  { step: 2, label: 'Bản đặc tả' },
  { step: 3, label: 'Soạn đề' },
];

/** Where the teacher is; not clickable: the steps' own buttons move between them. */
export function StepIndicator({ step }: { step: ExamStep }) {
  return (
    <ol className="kx-steps" aria-label="Các bước">
      {STEPS.map((s, i) => (
        <li
          key={s.step}
          className={s.step === step ? 'kx-steps__item kx-steps__item--current' : 'kx-steps__item'}
          aria-current={s.step === step ? 'step' : undefined}
        >
          {i > 0 && (
            <span className="kx-steps__dash" aria-hidden="true">
              —
            </span>
          )}
          <span className="kx-steps__number">{s.step}</span>
          <span className="kx-steps__label">{s.label}</span>
        </li>
      ))}
    </ol>
  );
}
