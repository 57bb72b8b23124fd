import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  HashRouter,
  MemoryRouter,
  Route,
  Routes,
  useLocation,
  useNavigate,
  type NavigateFunction,
} from 'react-router';
import { lessonPlanRequest } from '../../api/testing/fixtures';
import { createExamDraftRepository, type ExamDraftRepository } from '../../exam/exam-drafts';
import { useExamStore } from '../../exam/exam-store';
import { examWithCells, lessonIds, partOneCells } from '../../exam/testing/exam-fixtures';
import {
  createLessonPlanDraftRepository,
  type LessonPlanDraftRepository,
} from '../../lesson-plan/drafts';
import { useLessonPlanStore } from '../../lesson-plan/lesson-plan-store';
import {
  countingIds,
  deferred,
  fixedClock,
  logLines,
  memoryStorage,
  type LogLines,
  type MemoryStorage,
} from '../../lesson-plan/testing/fixtures';
import { createDemoExamGenerator } from '../../api/demo-exam-generator';
import { createDemoLessonPlanGenerator } from '../../api/demo-lesson-plan-generator';
import { HistoryPage } from '../history/history-page';
import type { HistoryItem } from '../history/history-item';
import { createBrowserFileExport } from '../../export/browser-file-export';
import type { StorageAdapter } from '../storage/storage-adapter';
import { openEdit, resetOpenEdits } from '../unsaved/open-edits';
import { entryIndex, NumberedEntries } from './entry-index';
import { useOpenDraftGuard } from './open-draft-guard';
import type { ExamPageDeps, LessonPlanPageDeps } from './page-deps';
import { storedExam, storedLessonPlan } from './testing/stored-drafts';
import { resetUiStores } from './ui-stores';

const ROWS: HistoryItem[] = [
  {
    id: 'lp-1',
    title: 'Giáo án Hàm số mũ',
    type: 'lesson-plan',
    subject: 'Toan',
    grade: 11,
    bookSeries: 'KNTT',
    createdAt: '2026-11-05T00:00:00.000Z',
    href: '/giao-an/lp-1',
  },
  {
    id: 'ex-1',
    title: 'Ma trận Giữa kỳ I – Toán 12',
    type: 'exam',
    subject: 'Toan',
    grade: 12,
    bookSeries: 'KNTT',
    createdAt: '2026-11-04T00:00:00.000Z',
    href: '/de-kiem-tra/ex-1',
  },
];

function Opened() {
  return <p>mở {useLocation().pathname}</p>;
}

function Harness({ lp, ex }: { lp: LessonPlanPageDeps; ex: ExamPageDeps }) {
  const guard = useOpenDraftGuard(lp, ex);
  return (
    <>
      <Routes>
        <Route index element={<HistoryPage load={async () => ROWS} onOpen={guard.onOpen} />} />
        <Route path="*" element={<Opened />} />
      </Routes>
      {guard.dialog}
    </>
  );
}

let storage: MemoryStorage;
let log: LogLines;
let lp: LessonPlanPageDeps;
let ex: ExamPageDeps;

function deps(
  lessonPlanDrafts?: LessonPlanDraftRepository,
  examDrafts?: ExamDraftRepository,
): void {
  const common = {
    clock: fixedClock('2026-11-07T03:00:00.000Z'),
    ids: countingIds('moi'),
    logger: log.logger,
    fileExport: createBrowserFileExport(),
  };
  lp = {
    ...common,
    generator: createDemoLessonPlanGenerator(),
    drafts: lessonPlanDrafts ?? createLessonPlanDraftRepository(storage, log.logger),
  };
  ex = {
    ...common,
    generator: createDemoExamGenerator(),
    drafts: examDrafts ?? createExamDraftRepository(storage, log.logger),
  };
}

beforeEach(() => {
  resetUiStores();
  storage = memoryStorage();
  log = logLines();
  deps();
});
afterEach(cleanup);

async function showHistory() {
  render(
    <MemoryRouter initialEntries={['/']}>
      <Harness lp={lp} ex={ex} />
    </MemoryRouter>,
  );
  await screen.findByRole('table', { name: 'Tài liệu đã tạo' });
}

const open = (title: string) => userEvent.click(screen.getByRole('link', { name: title }));
const dialog = () => screen.getByRole('dialog');
const button = (name: string) => within(dialog()).getByRole('button', { name });

/** A generated plan left unsaved, with no draft yet. */
function unsavedLessonPlan(): void {
  useLessonPlanStore.getState().start(lessonPlanRequest());
  useLessonPlanStore.getState().abortPending();
}

function unsavedExam(): void {
  examWithCells(partOneCells([lessonIds()[0]], 2));
}

/** Saved as another draft, with text typed into a field editor that is still open. */
function typedInOpenEditor(kind: 'lesson-plan' | 'exam'): () => void {
  return () => {
    if (kind === 'lesson-plan') {
      unsavedLessonPlan();
      useLessonPlanStore.getState().markSaved('lp-0', '2026-11-01T00:00:00.000Z');
    } else {
      unsavedExam();
      useExamStore.getState().markSaved('ex-0', '2026-11-01T00:00:00.000Z');
    }
    openEdit({ source: kind, commit: () => {} }).setChanged(true);
  };
}

describe('when the guard asks', () => {
  test.each<[string, () => void, string, string]>([
    ['nothing unsaved', () => {}, 'Giáo án Hàm số mũ', '/giao-an/lp-1'],
    ['only an exam unsaved', unsavedExam, 'Giáo án Hàm số mũ', '/giao-an/lp-1'],
    [
      'only a lesson plan unsaved',
      unsavedLessonPlan,
      'Ma trận Giữa kỳ I – Toán 12',
      '/de-kiem-tra/ex-1',
    ],
    [
      'the plan being written is the row',
      () => {
        unsavedLessonPlan();
        useLessonPlanStore.getState().markSaved('lp-1', '2026-11-01T00:00:00.000Z');
        useLessonPlanStore.getState().markDirty();
      },
      'Giáo án Hàm số mũ',
      '/giao-an/lp-1',
    ],
    [
      'an unsaved plan that is not locked',
      () => useLessonPlanStore.getState().patchConfig({ periodsInput: '2' }),
      'Giáo án Hàm số mũ',
      '/giao-an/lp-1',
    ],
  ])('%s: the link opens at once', async (_, arrange, title, path) => {
    arrange();
    await showHistory();
    await open(title);
    expect(await screen.findByText(`mở ${path}`)).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test.each<[string, () => void, string, string, string]>([
    [
      'lesson plan',
      unsavedLessonPlan,
      'Giáo án Hàm số mũ',
      'Giáo án đang soạn chưa được lưu',
      'Mở “Giáo án Hàm số mũ” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?',
    ],
    [
      'lesson plan (saved, but text typed in an open editor)',
      typedInOpenEditor('lesson-plan'),
      'Giáo án Hàm số mũ',
      'Giáo án đang soạn chưa được lưu',
      'Mở “Giáo án Hàm số mũ” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?',
    ],
    [
      'exam (saved, but text typed in an open editor)',
      typedInOpenEditor('exam'),
      'Ma trận Giữa kỳ I – Toán 12',
      'Ma trận đề đang làm chưa được lưu',
      'Mở “Ma trận Giữa kỳ I – Toán 12” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?',
    ],
    [
      'exam',
      unsavedExam,
      'Ma trận Giữa kỳ I – Toán 12',
      'Ma trận đề đang làm chưa được lưu',
      'Mở “Ma trận Giữa kỳ I – Toán 12” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?',
    ],
  ])(
    'unsaved %s of another draft: the dialog, and "Hủy" changes nothing',
    async (_, arrange, title, heading, text) => {
      arrange();
      await showHistory();
      await open(title);
      expect(dialog()).toHaveAccessibleName(heading);
      expect(dialog()).toHaveAccessibleDescription(text);
      expect(
        within(dialog())
          .getAllByRole('button')
          .map((b) => b.textContent),
      ).toEqual(['Hủy', 'Bỏ thay đổi', 'Lưu rồi mở']);
      await userEvent.click(button('Hủy'));
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByRole('table', { name: 'Tài liệu đã tạo' })).toBeInTheDocument();
      expect(storage.writes).toBe(0);

      await open(title);
      await userEvent.keyboard('{Escape}');
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByRole('table', { name: 'Tài liệu đã tạo' })).toBeInTheDocument();
    },
  );
});

describe('the three choices', () => {
  test('"Bỏ thay đổi" logs what is dropped and opens without saving', async () => {
    unsavedExam();
    useExamStore.getState().markSaved('ex-cu', '2026-11-01T00:00:00.000Z');
    useExamStore.getState().setRatio('biet', '50');
    await showHistory();
    await open('Ma trận Giữa kỳ I – Toán 12');
    await userEvent.click(button('Bỏ thay đổi'));
    expect(await screen.findByText('mở /de-kiem-tra/ex-1')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(log.named('open-draft-discard-changes')).toMatchObject([
      { level: 'info', kind: 'exam', draftId: 'ex-1', discardedId: 'ex-cu' },
    ]);
    expect(storage.writes).toBe(0);
  });

  test('"Bỏ thay đổi" of a plan never saved logs no discarded id', async () => {
    unsavedLessonPlan();
    await showHistory();
    await open('Giáo án Hàm số mũ');
    await userEvent.click(button('Bỏ thay đổi'));
    expect(await screen.findByText('mở /giao-an/lp-1')).toBeInTheDocument();
    expect(log.named('open-draft-discard-changes')).toMatchObject([
      { kind: 'lesson-plan', draftId: 'lp-1', discardedId: null },
    ]);
  });

  test('"Lưu rồi mở" saves the plan, then opens; everything is disabled meanwhile and Escape does nothing', async () => {
    unsavedLessonPlan();
    await showHistory();
    await open('Giáo án Hàm số mũ');
    const gate = deferred();
    storage.gate = gate.promise;
    await userEvent.click(button('Lưu rồi mở'));
    expect(button('Lưu rồi mở')).toHaveAttribute('aria-busy', 'true');
    for (const name of ['Hủy', 'Bỏ thay đổi', 'Lưu rồi mở']) expect(button(name)).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    expect(dialog()).toBeInTheDocument();

    await act(async () => gate.resolve());
    expect(await screen.findByText('mở /giao-an/lp-1')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    const saved = await lp.drafts.list();
    expect(saved.map((d) => [d.id, d.updatedAt])).toEqual([['moi-1', '2026-11-07T03:00:00.000Z']]);
    expect(useLessonPlanStore.getState()).toMatchObject({ draftId: 'moi-1', dirty: false });
    expect(log.named('open-draft-discard-changes')).toEqual([]);
  });

  test('"Lưu rồi mở" with a failing save stays with the message; a second press retries', async () => {
    unsavedExam();
    const failing: StorageAdapter = {
      ...storage,
      set: () => Promise.reject(new Error('ENOSPC')),
    };
    deps(undefined, createExamDraftRepository(failing, log.logger));
    await showHistory();
    await open('Ma trận Giữa kỳ I – Toán 12');
    await userEvent.click(button('Lưu rồi mở'));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(
      'Không lưu được đề kiểm tra. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    );
    // Still on the history, behind the dialog.
    expect(
      screen.getByRole('table', { name: 'Tài liệu đã tạo', hidden: true }),
    ).toBeInTheDocument();
    expect(screen.queryByText(/^mở /)).toBeNull();
    expect(useExamStore.getState().dirty).toBe(true);
    for (const name of ['Hủy', 'Bỏ thay đổi', 'Lưu rồi mở']) expect(button(name)).toBeEnabled();

    // The disk has room again.
    failing.set = storage.set;
    await userEvent.click(button('Lưu rồi mở'));
    expect(await screen.findByText('mở /de-kiem-tra/ex-1')).toBeInTheDocument();
    expect(useExamStore.getState().dirty).toBe(false);
  });

  test('a save that throws is logged and shown as a failed save of the kind', async () => {
    unsavedLessonPlan();
    const real = createLessonPlanDraftRepository(storage, log.logger);
    let throws = true;
    deps({
      ...real,
      save: (d) => {
        if (throws) throw new TypeError('hỏng');
        return real.save(d);
      },
    });
    await showHistory();
    await open('Giáo án Hàm số mũ');
    await userEvent.click(button('Lưu rồi mở'));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(
      'Không lưu được giáo án. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    );
    expect(log.named('open-draft-save-failed')).toMatchObject([
      { level: 'error', code: 'DRAFT_SAVE_FAILED', kind: 'lesson-plan', cause: 'TypeError: hỏng' },
    ]);

    // Reopening forgets the old message.
    await userEvent.click(button('Hủy'));
    await open('Giáo án Hàm số mũ');
    expect(within(dialog()).queryByRole('alert')).toBeNull();
    throws = false;
    await userEvent.click(button('Lưu rồi mở'));
    expect(await screen.findByText('mở /giao-an/lp-1')).toBeInTheDocument();
  });

  test('with nothing to save after all, "Lưu rồi mở" just opens', async () => {
    // Dirty and locked, but a part is still being written: the saver has nothing to write.
    useLessonPlanStore.getState().start(lessonPlanRequest());
    await showHistory();
    await open('Giáo án Hàm số mũ');
    await userEvent.click(button('Lưu rồi mở'));
    await waitFor(() => expect(screen.getByText('mở /giao-an/lp-1')).toBeInTheDocument());
    expect(storage.writes).toBe(0);
  });
});

describe('an address that names another draft (Back, Forward, typed)', () => {
  let go: NavigateFunction;
  /** Every address the routes showed, in order. */
  let shown: string[];

  function ShownPage() {
    const { pathname } = useLocation();
    shown.push(pathname);
    return <p>trang {pathname}</p>;
  }

  function AddressHarness() {
    const guard = useOpenDraftGuard(lp, ex);
    go = useNavigate();
    return (
      <>
        <p>địa chỉ {useLocation().pathname}</p>
        <Routes location={guard.location}>
          <Route index element={<p>trang /</p>} />
          <Route path="*" element={<ShownPage />} />
        </Routes>
        {guard.dialog}
      </>
    );
  }

  /** The page in the window's history, as the program shows it. */
  const showPage = () =>
    render(
      <HashRouter>
        <NumberedEntries />
        <AddressHarness />
      </HashRouter>,
    );

  beforeEach(() => {
    shown = [];
    storage = memoryStorage({
      lessonPlanDrafts: [
        storedLessonPlan({ id: 'lp-0', title: 'Giáo án Lũy thừa' }),
        storedLessonPlan({ id: 'lp-1', title: 'Giáo án Hàm số mũ' }),
      ],
      examDrafts: [storedExam({ id: 'ex-0' }), storedExam({ id: 'ex-1', title: 'Ma trận B' })],
    });
    deps();
  });
  afterEach(resetOpenEdits);

  /** The window's history moved, as Back and Forward do or as a typed address does. */
  const popped = (change: () => void) =>
    act(async () => {
      let stop = () => {};
      const done = new Promise<void>((resolve, reject) => {
        // A move that never comes fails here instead of holding every later test.
        const late = setTimeout(() => reject(new Error('the history did not move')), 5000);
        stop = () => {
          clearTimeout(late);
          resolve();
        };
        window.addEventListener('popstate', stop, { once: true });
      });
      change();
      await done.finally(() => window.removeEventListener('popstate', stop));
    });
  const move = (by: number) => popped(() => window.history.go(by));
  const type = (to: string) => popped(() => (window.location.hash = `#${to}`));

  type Made = 'links' | 'typed' | 'reload' | 'first';
  /** The addresses of the walk's entries; the first is where the page was opened. */
  let walked: string[];

  /**
   * Opens the addresses one after the other, made as `made` says: by the page's links; by
   * typed addresses; by links, then the page loaded again; or by links from the first of them,
   * the entry the page was opened on. Stays on the last one, or goes back to the first when
   * the steps go forward; then the work is left unsaved and the steps are taken.
   */
  async function walk(
    entries: string[],
    arrange: () => void,
    steps: number[],
    made: Made = 'links',
  ): Promise<void> {
    walked = made === 'first' ? entries : ['/', ...entries];
    // A fresh entry with nothing of the router's: the page is opened on it.
    window.history.pushState(null, '', `#${walked[0]}`);
    const page = showPage();
    for (const to of walked.slice(1)) {
      if (made === 'typed') await type(to);
      else
        await act(async () => {
          await go(to);
        });
    }
    if (made === 'reload') {
      page.unmount();
      showPage();
    }
    if (steps[0] > 0) await move(1 - entries.length);
    shown = [];
    arrange();
    for (const step of steps) await move(step);
  }
  const address = () => screen.getByText(/^địa chỉ /).textContent;
  const page = () => screen.getByText(/^trang /).textContent;

  /** The addresses of the walk's entries, read with nothing unsaved. */
  async function history(): Promise<string[]> {
    resetUiStores();
    resetOpenEdits();
    const at = entryIndex()!;
    if (at > 0) await move(-at);
    const seen = [address()!.replace('địa chỉ ', '')];
    for (let i = 1; i < walked.length; i++) {
      await move(1);
      seen.push(address()!.replace('địa chỉ ', ''));
    }
    return seen;
  }

  /** The plan lp-0, saved, then changed. */
  function changedPlan(): void {
    unsavedLessonPlan();
    useLessonPlanStore.getState().markSaved('lp-0', '2026-11-01T00:00:00.000Z');
    useLessonPlanStore.getState().markDirty();
  }
  /** The exam ex-0, saved, then changed. */
  function changedExam(): void {
    unsavedExam();
    useExamStore.getState().markSaved('ex-0', '2026-11-01T00:00:00.000Z');
    useExamStore.getState().setRatio('biet', '50');
  }

  const ASKS_PLAN: [string, string] = [
    'Giáo án đang soạn chưa được lưu',
    'Mở “Giáo án Hàm số mũ” sẽ thay giáo án đang soạn. Lưu lại trước khi mở?',
  ];
  const ASKS_EXAM: [string, string] = [
    'Ma trận đề đang làm chưa được lưu',
    'Mở “Ma trận B” sẽ thay ma trận đề đang làm. Lưu lại trước khi mở?',
  ];

  test.each<[string, () => void, string[], number[], Made, string, [string, string]]>([
    [
      'Back to another plan',
      changedPlan,
      ['/giao-an/lp-1', '/giao-an/lp-0'],
      [-1],
      'links',
      '/giao-an/lp-0',
      ASKS_PLAN,
    ],
    [
      'Back twice from a plan to the one before the start page',
      changedPlan,
      ['/', '/giao-an/lp-1', '/', '/giao-an/lp-0'],
      [-1, -1],
      'links',
      '/',
      ASKS_PLAN,
    ],
    [
      'Back twice to a plan opened before the page was loaded again',
      changedPlan,
      ['/giao-an/lp-1', '/', '/giao-an/lp-0'],
      [-1, -1],
      'reload',
      '/',
      ASKS_PLAN,
    ],
    [
      'Back twice to the plan the page was opened on',
      changedPlan,
      ['/giao-an/lp-1', '/', '/giao-an/lp-0'],
      [-1, -1],
      'first',
      '/',
      ASKS_PLAN,
    ],
    [
      'Back twice to a plan whose address was typed',
      changedPlan,
      ['/giao-an/lp-1', '/', '/giao-an/lp-0'],
      [-1, -1],
      'typed',
      '/',
      ASKS_PLAN,
    ],
    [
      'Back two entries at once',
      changedPlan,
      ['/giao-an/lp-1', '/', '/giao-an/lp-0'],
      [-2],
      'links',
      '/giao-an/lp-0',
      ASKS_PLAN,
    ],
    [
      'Forward to another plan, text typed in an open editor',
      typedInOpenEditor('lesson-plan'),
      ['/giao-an/lp-0', '/giao-an/lp-1'],
      [1],
      'links',
      '/giao-an/lp-0',
      ASKS_PLAN,
    ],
    [
      'Forward to a plan whose address was typed, after the page was loaded again',
      typedInOpenEditor('lesson-plan'),
      ['/giao-an/lp-0', '/giao-an/lp-1'],
      [1],
      'reload',
      '/giao-an/lp-0',
      ASKS_PLAN,
    ],
    [
      'Back twice, past the start page, from a plan never saved',
      unsavedLessonPlan,
      ['/giao-an/lp-1', '/', '/giao-an'],
      [-1, -1],
      'links',
      '/',
      ASKS_PLAN,
    ],
    [
      'Back to another exam',
      changedExam,
      ['/de-kiem-tra/ex-1', '/de-kiem-tra/ex-0'],
      [-1],
      'links',
      '/de-kiem-tra/ex-0',
      ASKS_EXAM,
    ],
    [
      'Back to the exam the page was opened on',
      changedExam,
      ['/de-kiem-tra/ex-1', '/de-kiem-tra/ex-0'],
      [-1],
      'first',
      '/de-kiem-tra/ex-0',
      ASKS_EXAM,
    ],
    [
      'Forward two entries at once to another exam, a question open in its editor',
      typedInOpenEditor('exam'),
      ['/de-kiem-tra', '/', '/de-kiem-tra/ex-1'],
      [2],
      'links',
      '/de-kiem-tra',
      ASKS_EXAM,
    ],
  ])(
    '%s: the history moves back, the dialog asks, "Hủy" stays, and the same move asks again',
    async (_, arrange, entries, steps, made, stay, [heading, text]) => {
      await walk(entries, arrange, steps, made);
      expect(await screen.findByRole('dialog')).toHaveAccessibleName(heading);
      expect(dialog()).toHaveAccessibleDescription(text);
      expect(
        within(dialog())
          .getAllByRole('button')
          .map((b) => b.textContent),
      ).toEqual(['Hủy', 'Bỏ thay đổi', 'Lưu rồi mở']);
      expect(address()).toBe(`địa chỉ ${stay}`);
      await userEvent.click(button('Hủy'));
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(address()).toBe(`địa chỉ ${stay}`);
      expect(page()).toBe(`trang ${stay}`);

      // The entry the move led to is still there: the same move asks about it again.
      await move(steps[steps.length - 1]);
      expect(await screen.findByRole('dialog')).toHaveAccessibleDescription(text);
      await userEvent.keyboard('{Escape}');
      expect(address()).toBe(`địa chỉ ${stay}`);
      // The other draft's page was never shown, nothing was written, no entry was changed.
      expect(shown.filter((p) => /-1$/.test(p))).toEqual([]);
      expect(storage.writes).toBe(0);
      expect(await history()).toEqual(walked);
    },
  );

  test('an address typed while another plan is unsaved: the history moves back to the plan, and "Hủy" keeps the typed entry ahead', async () => {
    await walk(['/giao-an/lp-0'], changedPlan, []);
    await type('/giao-an/lp-1');
    expect(await screen.findByRole('dialog')).toHaveAccessibleDescription(ASKS_PLAN[1]);
    expect(address()).toBe('địa chỉ /giao-an/lp-0');
    await userEvent.click(button('Hủy'));
    expect(page()).toBe('trang /giao-an/lp-0');
    await move(1);
    expect(await screen.findByRole('dialog')).toHaveAccessibleDescription(ASKS_PLAN[1]);
    await userEvent.click(button('Bỏ thay đổi'));
    await waitFor(() => expect(page()).toBe('trang /giao-an/lp-1'));
    walked = ['/', '/giao-an/lp-0', '/giao-an/lp-1'];
    expect(await history()).toEqual(walked);
  });

  test.each<[string, () => void, string[], number[], string]>([
    ['nothing unsaved', () => {}, ['/giao-an/lp-1', '/giao-an/lp-0'], [-1], '/giao-an/lp-1'],
    [
      'only an exam unsaved',
      changedExam,
      ['/giao-an/lp-1', '/giao-an/lp-0'],
      [-1],
      '/giao-an/lp-1',
    ],
    ['Back within the same plan', changedPlan, ['/giao-an/lp-0', '/'], [-1], '/giao-an/lp-0'],
    ['Back to the new-plan address', changedPlan, ['/giao-an', '/giao-an/lp-0'], [-1], '/giao-an'],
    [
      'Back to the new-exam address',
      changedExam,
      ['/de-kiem-tra', '/de-kiem-tra/ex-0'],
      [-1],
      '/de-kiem-tra',
    ],
    [
      'Back to a plan that is not stored',
      changedPlan,
      ['/giao-an/lp-9', '/giao-an/lp-0'],
      [-1],
      '/giao-an/lp-9',
    ],
  ])('%s: the address is shown without a question', async (_, arrange, entries, steps, to) => {
    await walk(entries, arrange, steps);
    await waitFor(() => expect(page()).toBe(`trang ${to}`));
    expect(address()).toBe(`địa chỉ ${to}`);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await history()).toEqual(walked);
  });

  test.each<[string, string[], number[], Made, string]>([
    ['Back', ['/giao-an/lp-1', '/giao-an/lp-0'], [-1], 'links', '/giao-an/lp-0'],
    ['Forward two entries', ['/giao-an/lp-0', '/', '/giao-an/lp-1'], [2], 'links', '/giao-an/lp-0'],
    ['Back to a typed address', ['/giao-an/lp-1', '/giao-an/lp-0'], [-1], 'typed', '/giao-an/lp-0'],
    [
      'Back to the entry the page was opened on',
      ['/giao-an/lp-1', '/giao-an/lp-0'],
      [-1],
      'first',
      '/giao-an/lp-0',
    ],
  ])(
    '%s, then "Bỏ thay đổi": logged, opened in the entry the move went to, asked once',
    async (_, entries, steps, made, left) => {
      await walk(entries, changedPlan, steps, made);
      await screen.findByRole('dialog');
      await userEvent.click(button('Bỏ thay đổi'));
      // Shown at once: going on raised no question of its own.
      await waitFor(() => expect(page()).toBe('trang /giao-an/lp-1'));
      expect(address()).toBe('địa chỉ /giao-an/lp-1');
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(log.named('open-draft-discard-changes')).toMatchObject([
        { level: 'info', kind: 'lesson-plan', draftId: 'lp-1', discardedId: 'lp-0' },
      ]);
      expect(storage.writes).toBe(0);
      // No entry was added or changed: the move back leads to the plan that was left.
      await move(-steps[0]);
      expect(page()).toBe(`trang ${left}`);
      expect(await history()).toEqual(walked);
    },
  );

  test('"Lưu rồi mở" writes the question open in its editor, then opens the other exam where Back went', async () => {
    const edit = openEdit({
      source: 'exam',
      commit: () => {
        useExamStore.getState().setRatio('hieu', '20');
        edit.close();
      },
    });
    const entries = ['/de-kiem-tra/ex-1', '/', '/de-kiem-tra/ex-0'];
    await walk(entries, () => {
      changedExam();
      edit.setChanged(true);
    }, [-1, -1]);
    await screen.findByRole('dialog');
    expect(address()).toBe('địa chỉ /');
    await userEvent.click(button('Lưu rồi mở'));
    await waitFor(() => expect(page()).toBe('trang /de-kiem-tra/ex-1'));
    expect(screen.queryByRole('dialog')).toBeNull();
    const saved = await ex.drafts.get('ex-0');
    expect(saved?.ratioInput).toMatchObject({ biet: '50', hieu: '20' });
    expect(useExamStore.getState().dirty).toBe(false);
    await move(1);
    expect(page()).toBe('trang /');
    expect(await history()).toEqual(walked);
  });

  test('going elsewhere while asked, to the draft shown, closes the question', async () => {
    await walk(['/giao-an/lp-0', '/giao-an/lp-1', '/giao-an/lp-0'], changedPlan, [-1]);
    await screen.findByRole('dialog');
    await move(-2);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(page()).toBe('trang /giao-an/lp-0');
    expect(address()).toBe('địa chỉ /giao-an/lp-0');
    expect(useLessonPlanStore.getState()).toMatchObject({ draftId: 'lp-0', dirty: true });
  });
});
