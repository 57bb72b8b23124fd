import { STANDARDS } from './lesson-plan-header';

/** The standards the lesson plan follows. */
export function StandardsStrip() {
  return (
    <ul className="kx-lp-standards kx-no-print" aria-label="Chuẩn áp dụng">
      {STANDARDS.map((s) => (
        <li key={s}>
          <span className="kx-lp-standards__dot" aria-hidden="true" />
          {s}
        </li>
      ))}
    </ul>
  );
}
