import type { LessonPlanHeaderModel } from '../lesson-plan-header';
import { NATIONAL_MOTTO, NATIONAL_TITLE } from '../lesson-plan-header';

/** The official header, the teacher line and the title block of the A4 page. */
export function PreviewHeader({ model }: { model: LessonPlanHeaderModel }) {
  // With three agency lines the department of education is the superior body (not bold).
  const three = model.agency.length > 2;
  return (
    <>
      <header className="kx-a4-header" role="banner" aria-label="Đầu trang giáo án">
        <div className="kx-a4-agency">
          {model.agency.map((line, i) => (
            <p key={i} className={three && i === 0 ? 'kx-a4-caps' : 'kx-a4-caps kx-a4-bold'}>
              {line}
            </p>
          ))}
          <div className="kx-a4-rule" aria-hidden="true" />
        </div>
        <div className="kx-a4-nation">
          <p className="kx-a4-caps kx-a4-bold">{NATIONAL_TITLE}</p>
          <p className="kx-a4-bold">{NATIONAL_MOTTO}</p>
          <div className="kx-a4-rule" aria-hidden="true" />
          {model.dateLine !== null && <p className="kx-a4-date">{model.dateLine}</p>}
        </div>
      </header>
      <div className="kx-a4-teacher">
        <p>
          <strong>Họ và tên giáo viên:</strong> {model.teacher}
        </p>
        <p>
          <strong>Tổ bộ môn:</strong> {model.department}
        </p>
      </div>
      <div className="kx-a4-title">
        <h2 className="kx-a4-caps kx-a4-bold">Kế hoạch bài dạy</h2>
        <p className="kx-a4-caps kx-a4-bold">{model.lessonTitle}</p>
        <p className="kx-a4-meta">{model.meta}</p>
      </div>
    </>
  );
}
