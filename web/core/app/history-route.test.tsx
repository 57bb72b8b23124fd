// The start page as the application root shows it: the account's drafts from its own storage,
// with the sample rows that boot provides.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createDemoExamGenerator } from '../../api/demo-exam-generator';
import { createDemoLessonPlanGenerator } from '../../api/demo-lesson-plan-generator';
import { createUpdateController } from '../../updates/update-controller';
import { noopUpdaterPort } from '../../updates/updater-port';
import { lessonPlanRequest } from '../../api/testing/fixtures';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import { loadSampleHistory } from '../history/history-item';
import { createLogger } from '../logger';
import { createBrowserFileExport } from '../../export/browser-file-export';
import type { Services } from '../services';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import { manualSession, signedInAs, TEST_USER } from '../../account/testing/session';
import { AppRoot } from './app-root';
import { storedExam, storedLessonPlan } from './testing/stored-drafts';
import { resetUiStores } from './ui-stores';

const lines: string[] = [];
const services = (): Services => {
  const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(l) });
  return {
    storage: createLocalStorageAdapter(),
    clock: { now: () => new Date('2026-11-07T03:00:00Z') },
    ids: { next: () => 'id-1' },
    logger,
    loadHistory: loadSampleHistory,
    windowControl: { onCloseRequested: () => () => {}, destroy: async () => {} },
    lessonPlanGenerator: createDemoLessonPlanGenerator(),
    examQuestionGenerator: createDemoExamGenerator(),
    fileExport: createBrowserFileExport(),
    auth: manualSession(signedInAs(TEST_USER.id)),
    updates: createUpdateController({ port: noopUpdaterPort, currentVersion: '0.2.1', logger }),
  };
};

const store = (key: string, value: unknown) =>
  localStorage.setItem(`mentaro:acct:${TEST_USER.id}:${key}`, JSON.stringify(value));

const rowTexts = async () => {
  const table = await screen.findByRole('table', { name: 'Tài liệu đã tạo' });
  return within(table)
    .getAllByRole('row')
    .slice(1)
    .map((r) => {
      const [title, , , date] = within(r).getAllByRole('cell');
      const link = within(title).queryByRole('link');
      return `${title.textContent} | ${date.textContent}${link ? ` → ${link.getAttribute('href')}` : ''}`;
    });
};

beforeEach(() => {
  localStorage.clear();
  // With a profile, so the setup dialog does not cover the page.
  store('teacherProfile', {
    schoolName: 'THPT Chu Văn An',
    department: 'Tổ Toán',
    fullName: 'Nguyễn Thị Lan',
    grades: [12],
    subject: 'Toan',
    bookSeries: 'KNTT',
    educationDept: '',
    place: '',
    updatedAt: '2026-11-01T00:00:00.000Z',
  });
  resetUiStores();
  lines.length = 0;
});
afterEach(cleanup);

test('a fresh account shows exactly the six sample rows, m6 on top, none a link', async () => {
  render(<AppRoot services={services()} router="memory" />);
  expect(await rowTexts()).toEqual([
    'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị | 14/11/2026',
    'Đề kiểm tra 15 phút – Vectơ trong không gian | 12/11/2026',
    'Giáo án Bài 3 – Đường tiệm cận của đồ thị hàm số | 10/11/2026',
    'Đề kiểm tra giữa kỳ I – Toán 12 | 08/11/2026',
    'Giáo án Bài 2 – Giá trị lớn nhất và giá trị nhỏ nhất | 05/11/2026',
    'Giáo án Bài 1 – Tính đơn điệu và cực trị của hàm số | 03/11/2026',
  ]);
});

test('stored drafts sit among the samples by their last save; damaged ones never blank the page', async () => {
  store('lessonPlanDrafts', [
    // First created in October, last saved on 4 November.
    storedLessonPlan(),
    storedLessonPlan({
      id: 'lp-hong',
      title: 'Giáo án hỏng',
      updatedAt: 'hôm qua',
      request: { lesson: {}, subject: ['x'] },
    }),
    { id: 'not-a-draft' },
  ]);
  store('examDrafts', [
    storedExam(),
    storedExam({
      id: 'ex-khong-lop',
      title: 'Ma trận chưa chọn lớp',
      setup: { ...(storedExam().setup as object), grade: null },
    }),
  ]);
  render(<AppRoot services={services()} router="memory" />);
  expect(await rowTexts()).toEqual([
    'Giáo án Bài 4 – Khảo sát sự biến thiên và vẽ đồ thị | 14/11/2026',
    'Đề kiểm tra 15 phút – Vectơ trong không gian | 12/11/2026',
    'Giáo án Bài 3 – Đường tiệm cận của đồ thị hàm số | 10/11/2026',
    'Đề kiểm tra giữa kỳ I – Toán 12 | 08/11/2026',
    'Ma trận Giữa kỳ I – Toán 12 | 06/11/2026 → /de-kiem-tra/ex-1',
    'Giáo án Bài 2 – Giá trị lớn nhất và giá trị nhỏ nhất | 05/11/2026',
    'Giáo án Tính đơn điệu và cực trị của hàm số | 04/11/2026 → /giao-an/lp-1',
    'Giáo án Bài 1 – Tính đơn điệu và cực trị của hàm số | 03/11/2026',
    'Giáo án hỏng |  → /giao-an/lp-hong',
  ]);
  expect(lines.filter((l) => l.includes('"draft-load-failed"'))).toHaveLength(1);
});

test('the page loads again each time it is shown', async () => {
  render(<AppRoot services={services()} router="memory" />);
  expect(await rowTexts()).toHaveLength(6);
  await userEvent.click(screen.getByRole('link', { name: 'Kho học liệu & mẫu Word' }));
  store('lessonPlanDrafts', [storedLessonPlan()]);
  await userEvent.click(screen.getByRole('link', { name: 'Lịch sử đã tạo' }));
  expect(await rowTexts()).toContain(
    'Giáo án Tính đơn điệu và cực trị của hàm số | 04/11/2026 → /giao-an/lp-1',
  );
});

test('the open-draft guard sits beside the routes', async () => {
  store('lessonPlanDrafts', [storedLessonPlan()]);
  useLessonPlanStore.getState().start(lessonPlanRequest());
  useLessonPlanStore.getState().abortPending();
  render(<AppRoot services={services()} router="memory" />);
  await rowTexts();
  await userEvent.click(
    screen.getByRole('link', { name: 'Giáo án Tính đơn điệu và cực trị của hàm số' }),
  );
  const dialog = screen.getByRole('dialog', { name: 'Giáo án đang soạn chưa được lưu' });
  await userEvent.click(within(dialog).getByRole('button', { name: 'Bỏ thay đổi' }));
  await waitFor(() =>
    expect(screen.getByRole('link', { name: 'Soạn giáo án CV 5512' })).toHaveAttribute(
      'aria-current',
      'page',
    ),
  );
  expect(lines.filter((l) => l.includes('"open-draft-discard-changes"'))).toHaveLength(1);
});
