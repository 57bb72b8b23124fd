import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { StrictMode } from 'react';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import type { StorageAdapter } from '../storage/storage-adapter';
import { createDemoExamGenerator } from '../../api/demo-exam-generator';
import { createDemoLessonPlanGenerator } from '../../api/demo-lesson-plan-generator';
import type { SessionState } from '../../account/session';
import { manualSession, signedInAs, TEST_USER } from '../../account/testing/session';
import { createBrowserFileExport } from '../../export/browser-file-export';
import { ServicesContext, type Services } from '../services';
import type { Logger } from '../logger';
import { useFocusStore } from '../shell/focus-store';
import { createUpdateController } from '../../updates/update-controller';
import { noopUpdaterPort } from '../../updates/updater-port';
import { dirtySourcesStore, setDirty } from '../unsaved/dirty-sources';
import { AppRoot } from './app-root';
import { AppRoutes } from './app-routes';
import { readFirstScreen } from './shell-reads';
import {
  recordSavedProfile,
  registerPageStoreReset,
  resetUiStores,
  useProfileStore,
  useSidebarStore,
} from './ui-stores';

function controllableSession(initial: SessionState) {
  const auth = manualSession(initial);
  const set = (next: SessionState) => act(() => auth.set(next));
  return { auth, set };
}

const signedIn = (id = TEST_USER.id): SessionState => signedInAs(id);

function makeServices(over: Partial<Services> = {}) {
  const lines: Array<[string, string, Record<string, unknown> | undefined]> = [];
  const logger: Logger = {
    info: (m, f) => lines.push(['info', m, f]),
    warn: (m, f) => lines.push(['warn', m, f]),
    error: (m, f) => lines.push(['error', m, f]),
  };
  const services: Services = {
    storage: createLocalStorageAdapter(),
    clock: { now: () => new Date('2026-11-03T01:30:00Z') },
    ids: { next: () => 'id-1' },
    logger,
    loadHistory: async () => [],
    windowControl: { onCloseRequested: () => () => {}, destroy: async () => {} },
    lessonPlanGenerator: createDemoLessonPlanGenerator(),
    examQuestionGenerator: createDemoExamGenerator(),
    fileExport: createBrowserFileExport(),
    auth: controllableSession(signedIn()).auth,
    updates: createUpdateController({
      port: noopUpdaterPort,
      currentVersion: '0.2.1',
      logger,
    }),
    ...over,
  };
  vi.spyOn(services.updates, 'checkOnStart');
  return { services, lines };
}

const key = (k: string, user = TEST_USER.id) => `mentaro:acct:${user}:${k}`;
const STORED_PROFILE = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán',
  fullName: 'Nguyễn Thị Lan',
  grades: [12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  updatedAt: '2026-11-01T00:00:00.000Z',
};
const sidebar = () => screen.getByRole('complementary', { name: 'Thanh bên' });

const noProfile = () => localStorage.removeItem(key('teacherProfile'));
// As on every start after the first: the one-time data move is done.
const moved = () => {
  localStorage.setItem('mentaro:storage.legacyDone', 'true');
  localStorage.setItem('mentaro:storage.legacyOwner', JSON.stringify(TEST_USER.id));
};

// Without a profile the setup dialog covers everything; most cases here start with one.
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(key('teacherProfile'), JSON.stringify(STORED_PROFILE));
  resetUiStores();
});
afterEach(cleanup);

describe('routes', () => {
  test.each(['/khong-co', '/giao-an/a/b', '/kho-hoc-lieu/x'])(
    '%s lands on the start page',
    async (path) => {
      render(<AppRoot services={makeServices().services} router="memory" initialPath={path} />);
      expect(await screen.findByRole('heading', { name: 'Lịch sử tài liệu' })).toBeInTheDocument();
      expect(screen.getByRole('link', { name: 'Lịch sử đã tạo' })).toHaveAttribute(
        'aria-current',
        'page',
      );
    },
  );

  test('a lesson-plan draft path marks its own entry, not the history', async () => {
    noProfile();
    render(
      <AppRoot services={makeServices().services} router="memory" initialPath="/giao-an/d-42" />,
    );
    expect(
      await screen.findByText('Thiết lập hồ sơ giáo viên để bắt đầu soạn giáo án.'),
    ).toBeInTheDocument();
    // Under the setup dialog, which keeps the rest of the page from assistive technology.
    expect(screen.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' })).toBeInTheDocument();
    const link = (name: string) => screen.getByRole('link', { name, hidden: true });
    expect(link('Soạn giáo án CV 5512')).toHaveAttribute('aria-current', 'page');
    expect(link('Lịch sử đã tạo')).not.toHaveAttribute('aria-current');
  });

  test('with a stored profile the authoring page is fetched on demand and the top bar names the teacher', async () => {
    localStorage.setItem(key('teacherProfile'), JSON.stringify(STORED_PROFILE));
    render(
      <AppRoot services={makeServices().services} router="memory" initialPath="/de-kiem-tra" />,
    );
    expect(
      await screen.findByRole('heading', { name: 'Ma trận & đề kiểm tra' }),
    ).toBeInTheDocument();
    expect(screen.getByTitle('Nguyễn Thị Lan')).toHaveTextContent('Nguyễn Thị Lan');
    expect(screen.getByText('Giáo viên Toán')).toBeInTheDocument();
    expect(screen.getByText('NL', { selector: '.kx-avatar' })).toHaveAttribute(
      'aria-hidden',
      'true',
    );
  });

  test('a lesson-plan address whose draft is not stored goes back to the start page with the notice', async () => {
    localStorage.setItem(key('teacherProfile'), JSON.stringify(STORED_PROFILE));
    localStorage.setItem(key('lessonPlanDrafts'), '[]');
    const { services, lines } = makeServices();
    render(<AppRoot services={services} router="memory" initialPath="/giao-an/khong-co" />);
    expect(await screen.findByText('Không tìm thấy giáo án.')).toHaveAttribute('role', 'status');
    expect(screen.getByRole('heading', { name: 'Lịch sử tài liệu' })).toBeInTheDocument();
    expect(lines).toContainEqual(['warn', 'draft-not-found', { code: 'DRAFT_NOT_FOUND' }]);
  });

  test('a stored profile that fails its check is logged and the account counts as having none', async () => {
    localStorage.setItem(key('teacherProfile'), JSON.stringify({ ...STORED_PROFILE, grades: [9] }));
    const { services, lines } = makeServices();
    render(<AppRoot services={services} router="memory" initialPath="/giao-an" />);
    expect(
      await screen.findByText('Thiết lập hồ sơ giáo viên để bắt đầu soạn giáo án.'),
    ).toBeInTheDocument();
    expect(lines).toContainEqual(['error', 'profile-load-failed', { code: 'PROFILE_LOAD_FAILED' }]);
  });

  test('a saved profile reaches every screen at once, clears the form’s flag and is logged', async () => {
    noProfile();
    const { services, lines } = makeServices();
    render(<AppRoot services={services} router="memory" initialPath="/giao-an" />);
    await screen.findByText('Thiết lập hồ sơ giáo viên để bắt đầu soạn giáo án.');
    setDirty('profile', true);
    act(() =>
      recordSavedProfile({ ...STORED_PROFILE, educationDept: '', place: '' }, services.logger),
    );
    expect(
      await screen.findByRole('heading', { name: 'Soạn kế hoạch bài dạy' }),
    ).toBeInTheDocument();
    expect(dirtySourcesStore.getState().sources.get('profile')).toBe(false);
    expect(lines).toContainEqual(['info', 'profile-saved', undefined]);
  });

  test('a notice carried to "/" shows above the page and is gone after the next navigation', async () => {
    const user = userEvent.setup();
    const { services } = makeServices();
    // These routes see the storage they are given, here the root one.
    localStorage.setItem('mentaro:teacherProfile', JSON.stringify(STORED_PROFILE));
    render(
      <ServicesContext.Provider value={services}>
        <MemoryRouter
          initialEntries={[{ pathname: '/', state: { notice: 'Không tìm thấy bản nháp này.' } }]}
        >
          <AppRoutes />
        </MemoryRouter>
      </ServicesContext.Provider>,
    );
    const notice = await screen.findByText('Không tìm thấy bản nháp này.');
    expect(notice).toHaveAttribute('role', 'status');
    await screen.findByRole('heading', { name: 'Lịch sử tài liệu' });
    await user.click(screen.getByRole('link', { name: 'Kho học liệu & mẫu Word' }));
    await screen.findByRole('heading', { name: 'Kho học liệu & mẫu Word' });
    expect(screen.queryByText('Không tìm thấy bản nháp này.')).toBeNull();
  });
});

describe('profile', () => {
  test('set up at the first sign-in, then edited from the sidebar card', async () => {
    noProfile();
    const user = userEvent.setup();
    const { services, lines } = makeServices();
    render(<AppRoot services={services} router="memory" initialPath="/giao-an" />);
    const setup = await screen.findByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' });
    const field = (id: string) => document.getElementById(id) as HTMLInputElement;
    expect(field('profile-fullName')).toHaveValue(TEST_USER.fullName);
    await user.type(field('profile-schoolName'), 'THPT Lê Lợi');
    await user.type(field('profile-department'), 'Tổ Toán');
    await user.click(field('profile-grade-11'));
    await user.selectOptions(field('profile-subject'), 'VatLi');
    await user.click(field('profile-book-CD'));
    expect(dirtySourcesStore.getState().sources.get('profile')).toBe(true);
    await user.click(within(setup).getByRole('button', { name: 'Lưu hồ sơ' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(dirtySourcesStore.getState().sources.get('profile')).toBe(false);
    expect(lines).toContainEqual(['info', 'profile-saved', undefined]);
    expect(JSON.parse(localStorage.getItem(key('teacherProfile'))!)).toMatchObject({
      schoolName: 'THPT Lê Lợi',
      grades: [11],
      subject: 'VatLi',
      bookSeries: 'CD',
    });

    await user.click(
      screen.getByRole('button', { name: `Hồ sơ giáo viên: ${TEST_USER.fullName}` }),
    );
    const edit = await screen.findByRole('dialog', { name: 'Sửa hồ sơ giáo viên' });
    expect(field('profile-schoolName')).toHaveValue('THPT Lê Lợi');
    // The version section sits below the form in edit mode.
    expect(within(edit).getByRole('region', { name: 'Phiên bản ứng dụng' })).toHaveTextContent(
      'Phiên bản 0.2.1',
    );
    await user.clear(field('profile-department'));
    await user.type(field('profile-department'), 'Tổ Vật lí');
    await user.click(within(edit).getByRole('button', { name: 'Lưu hồ sơ' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByRole('button', { name: /^Hồ sơ giáo viên/ })).toHaveTextContent('Tổ Vật lí');
    expect(screen.getByText('Giáo viên Vật lí')).toBeInTheDocument();
  });

  test('a failing save keeps the setup dialog with its values and the unsaved flag', async () => {
    noProfile();
    const user = userEvent.setup();
    const root = createLocalStorageAdapter();
    const full: StorageAdapter = {
      get: (k) => root.get(k),
      set: (k, v) =>
        k.endsWith(':teacherProfile') ? Promise.reject(new Error('ổ đĩa đầy')) : root.set(k, v),
      flush: () => root.flush(),
    };
    render(<AppRoot services={makeServices({ storage: full }).services} router="memory" />);
    const setup = await screen.findByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' });
    const field = (id: string) => document.getElementById(id) as HTMLInputElement;
    await user.type(field('profile-schoolName'), 'THPT Lê Lợi');
    await user.type(field('profile-department'), 'Tổ Toán');
    await user.click(field('profile-grade-10'));
    await user.selectOptions(field('profile-subject'), 'Toan');
    await user.click(field('profile-book-KNTT'));
    await user.click(within(setup).getByRole('button', { name: 'Lưu hồ sơ' }));
    expect(await within(setup).findByRole('alert')).toHaveTextContent(
      'Không lưu được hồ sơ. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu hồ sơ lần nữa.',
    );
    expect(field('profile-schoolName')).toHaveValue('THPT Lê Lợi');
    expect(dirtySourcesStore.getState().sources.get('profile')).toBe(true);
  });
});

describe('sidebar flag', () => {
  test('toggling flips the flag, stores it for the account, and a new shell reads it back', async () => {
    const user = userEvent.setup();
    const { services } = makeServices();
    const first = render(<AppRoot services={services} router="memory" />);
    await user.click(await screen.findByRole('button', { name: 'Thu gọn thanh bên' }));
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
    await waitFor(() => expect(localStorage.getItem(key('ui.sidebarCollapsed'))).toBe('true'));
    first.unmount();
    resetUiStores();
    render(<AppRoot services={services} router="memory" />);
    await screen.findByRole('button', { name: 'Mở rộng thanh bên' });
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
  });

  test('the text "true" leaves the sidebar expanded', async () => {
    localStorage.setItem(key('ui.sidebarCollapsed'), JSON.stringify('true'));
    render(<AppRoot services={makeServices().services} router="memory" />);
    await screen.findByRole('heading', { name: 'Lịch sử tài liệu' });
    expect(sidebar()).toHaveAttribute('data-collapsed', 'false');
  });

  test('a failing read and a failing write are logged and the screen follows the teacher', async () => {
    const user = userEvent.setup();
    const root = createLocalStorageAdapter();
    const scoped = `acct:${TEST_USER.id}:ui.sidebarCollapsed`;
    const broken: StorageAdapter = {
      get: (k) => (k === scoped ? Promise.reject(new Error('đọc lỗi')) : root.get(k)),
      set: (k, v) => (k === scoped ? Promise.reject(new Error('ghi lỗi')) : root.set(k, v)),
      flush: () => root.flush(),
    };
    const { services, lines } = makeServices({ storage: broken });
    render(<AppRoot services={services} router="memory" />);
    await user.click(await screen.findByRole('button', { name: 'Thu gọn thanh bên' }));
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
    await waitFor(() =>
      expect(lines.filter(([l]) => l === 'warn').map(([, m]) => m)).toEqual([
        'ui-prefs-load-failed',
        'ui-prefs-save-failed',
      ]),
    );
  });

  test('focus mode removes the sidebar and brings it back with the same collapsed state', async () => {
    const user = userEvent.setup();
    render(<AppRoot services={makeServices().services} router="memory" />);
    await user.click(await screen.findByRole('button', { name: 'Thu gọn thanh bên' }));
    act(() => useFocusStore.getState().setFocused(true));
    expect(screen.queryByRole('complementary')).toBeNull();
    act(() => useFocusStore.getState().setFocused(false));
    expect(sidebar()).toHaveAttribute('data-collapsed', 'true');
  });
});

describe('shell start', () => {
  // Holds the reads of the account's profile and sidebar flag until the test lets each go.
  function holdingStorage() {
    const root = createLocalStorageAdapter();
    const held = new Map<string, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();
    const heldKeys = ['teacherProfile', 'ui.sidebarCollapsed'].map(
      (k) => `acct:${TEST_USER.id}:${k}`,
    );
    const storage: StorageAdapter = {
      get: (k) =>
        heldKeys.includes(k)
          ? new Promise((resolve, reject) => held.set(k, { resolve, reject }))
          : root.get(k),
      set: (k, v) => root.set(k, v),
      flush: () => root.flush(),
    };
    const release = (k: string, outcome: { value: unknown } | { fails: true }) =>
      act(async () => {
        const read = held.get(`acct:${TEST_USER.id}:${k}`)!;
        if ('fails' in outcome) read.reject(new Error('đọc lỗi'));
        else read.resolve(outcome.value);
      });
    return { storage, held, release };
  }

  test.each([
    {
      name: 'both fail, the flag first',
      order: ['ui.sidebarCollapsed', 'teacherProfile'],
      profile: { fails: true as const },
      flag: { fails: true as const },
      logged: [
        ['error', 'profile-load-failed', { code: 'PROFILE_LOAD_FAILED' }],
        ['warn', 'ui-prefs-load-failed', undefined],
      ],
      collapsed: 'false',
      teacher: null,
    },
    {
      name: 'both stored, the flag first',
      order: ['ui.sidebarCollapsed', 'teacherProfile'],
      profile: { value: STORED_PROFILE },
      flag: { value: true },
      logged: [],
      collapsed: 'true',
      teacher: 'Nguyễn Thị Lan',
    },
  ])(
    'profile and sidebar flag are read at once and applied in order ($name)',
    async ({ order, profile, flag, logged, collapsed, teacher }) => {
      const { storage, held, release } = holdingStorage();
      const { services, lines } = makeServices({ storage });
      const { container } = render(<AppRoot services={services} router="memory" />);
      // Neither read waits for the other.
      await waitFor(() => expect(held.size).toBe(2));
      expect(screen.getByRole('status')).toHaveTextContent('Đang mở…');
      // Unseen for a moment while loading: a quick load paints the finished shell first.
      expect(container.querySelector('.kx-shell')).toHaveClass('kx-reveal-late');

      await release(order[0], order[0] === 'teacherProfile' ? profile : flag);
      expect(screen.getByRole('status')).toHaveTextContent('Đang mở…');
      await release(order[1], order[1] === 'teacherProfile' ? profile : flag);

      await waitFor(() => expect(screen.queryByText('Đang mở…')).toBeNull());
      expect(container.querySelector('.kx-shell')).not.toHaveClass('kx-reveal-late');
      // Without a profile the setup dialog hides the rest from assistive technology.
      expect(
        screen.getByRole('complementary', { name: 'Thanh bên', hidden: true }),
      ).toHaveAttribute('data-collapsed', collapsed);
      expect(lines.filter(([, m]) => m.startsWith('profile-') || m.startsWith('ui-'))).toEqual(
        logged,
      );
      if (teacher) expect(screen.getAllByText(teacher).length).toBeGreaterThan(0);
      else
        expect(
          screen.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' }),
        ).toBeInTheDocument();
    },
  );
  test.each([
    { name: 'stored', fails: false, teacher: true, logged: [] },
    {
      name: 'failing',
      fails: true,
      teacher: false,
      logged: [['error', 'profile-load-failed', { code: 'PROFILE_LOAD_FAILED' }]],
    },
  ])(
    'read ahead at the start, the first render is the shell and reads nothing again; a later shell reads ($name)',
    async ({ fails, teacher, logged }) => {
      localStorage.setItem(key('ui.sidebarCollapsed'), 'true');
      moved();
      const root = createLocalStorageAdapter();
      const reads: string[] = [];
      const storage: StorageAdapter = {
        get: (k) => {
          reads.push(k);
          if (fails && k === `acct:${TEST_USER.id}:teacherProfile`) {
            return Promise.reject(new Error('đọc lỗi'));
          }
          return root.get(k);
        },
        set: (k, v) => root.set(k, v),
        flush: () => root.flush(),
      };
      const shellReads = () =>
        reads.filter((k) => /^acct:[^:]+:(teacherProfile|ui\.sidebarCollapsed)$/.test(k)).length;
      const { services, lines } = makeServices({ storage });
      await readFirstScreen(services);
      expect(shellReads()).toBe(2);

      const { container, unmount } = render(<AppRoot services={services} router="memory" />);
      // No busy line, nothing held back: the shell as loaded, in the first render.
      expect(screen.queryByText('Đang mở…')).toBeNull();
      expect(container.querySelector('.kx-shell')).not.toHaveClass('kx-reveal-late');
      expect(
        screen.getByRole('complementary', { name: 'Thanh bên', hidden: true }),
      ).toHaveAttribute('data-collapsed', 'true');
      if (teacher) expect(screen.getAllByText('Nguyễn Thị Lan').length).toBeGreaterThan(0);
      else
        expect(
          screen.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' }),
        ).toBeInTheDocument();
      await screen.findByRole('heading', { name: 'Lịch sử tài liệu', hidden: true });
      expect(shellReads()).toBe(2);
      expect(lines.filter(([, m]) => m.startsWith('profile-') || m.startsWith('ui-'))).toEqual(
        logged,
      );

      unmount();
      render(<AppRoot services={services} router="memory" />);
      await waitFor(() => expect(shellReads()).toBe(4));
    },
  );

  test('with a data move still to do the start reads nothing ahead: the move runs under the busy line', async () => {
    const { services } = makeServices();
    await readFirstScreen(services);
    render(<AppRoot services={services} router="memory" />);
    expect(screen.getByRole('status')).toHaveTextContent('Đang mở…');
    await screen.findByRole('heading', { name: 'Lịch sử tài liệu' });
    expect(localStorage.getItem('mentaro:storage.legacyDone')).toBe('true');
  });
});

describe('account scope', () => {
  test('a failed migration shows the alert; "Thử lại" migrates again and shows the application', async () => {
    const user = userEvent.setup();
    const root = createLocalStorageAdapter();
    let failWrites = true;
    const flaky: StorageAdapter = {
      get: (k) => root.get(k),
      set: (k, v) => (failWrites ? Promise.reject(new Error('ổ đĩa bận')) : root.set(k, v)),
      flush: () => root.flush(),
    };
    const { services, lines } = makeServices({ storage: flaky });
    render(<AppRoot services={services} router="memory" />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(
      'Chưa chuyển được dữ liệu cũ trên máy sang tài khoản này. Dữ liệu vẫn còn nguyên — thử lại sau ít giây.',
    );
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(lines).toContainEqual([
      'error',
      'legacy-data-migrate-failed',
      { error: 'Error: ổ đĩa bận' },
    ]);
    failWrites = false;
    await user.click(screen.getByRole('button', { name: 'Thử lại' }));
    expect(await screen.findByRole('heading', { name: 'Lịch sử tài liệu' })).toBeInTheDocument();
  });
});

describe('root', () => {
  test('the update check starts once even when start-up work runs twice', async () => {
    const { services } = makeServices();
    render(
      <StrictMode>
        <AppRoot services={services} router="memory" />
      </StrictMode>,
    );
    await screen.findByRole('heading', { name: 'Lịch sử tài liệu' });
    expect(services.updates.checkOnStart).toHaveBeenCalledTimes(1);
  });

  test('sign-out and a change of user reset the page stores; expiry and the same user again do not', async () => {
    for (const id of ['a', 'b']) {
      localStorage.setItem(key('teacherProfile', id), JSON.stringify(STORED_PROFILE));
    }
    const session = controllableSession(signedIn('a'));
    const { services } = makeServices({ auth: session.auth });
    const pageReset = vi.fn();
    registerPageStoreReset('lesson-plan', pageReset);
    render(<AppRoot services={services} router="memory" />);
    await screen.findByRole('heading', { name: 'Lịch sử tài liệu' });
    const dirtyAndFocused = () => {
      setDirty('lesson-plan', true);
      act(() => useFocusStore.getState().setFocused(true));
    };
    const isReset = () =>
      dirtySourcesStore.getState().sources.size === 0 &&
      !useFocusStore.getState().focused &&
      useProfileStore.getState().status === 'loading' &&
      !useSidebarStore.getState().sidebarCollapsed;

    dirtyAndFocused();
    session.set({ status: 'signedOut', user: signedIn('a').user, expired: true });
    expect(isReset()).toBe(false);
    expect(pageReset).not.toHaveBeenCalled();

    session.set({ status: 'signedOut', user: signedIn('a').user, expired: false });
    expect(isReset()).toBe(true);
    expect(pageReset).toHaveBeenCalledTimes(1);

    session.set(signedIn('a'));
    expect(pageReset).toHaveBeenCalledTimes(1);

    dirtyAndFocused();
    session.set(signedIn('b'));
    expect(isReset()).toBe(true);
    expect(pageReset).toHaveBeenCalledTimes(2);
  });
});
