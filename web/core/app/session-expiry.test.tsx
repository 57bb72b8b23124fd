// The whole page against the local fake service: when the service refuses the renewal, the
// page stays as it is under the re-login dialog, and signing in again brings it back.
import { afterAll, beforeAll, beforeEach, afterEach, expect, test } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createFakeService, type FakeService } from '../../../tools/fake-service/server.mjs';
import { createAuthApi } from '../../account/auth-api';
import { createSessionManager } from '../../account/session';
import { createStoreVault } from '../../account/vault';
import { createApiClient } from '../../api/client';
import { createDemoExamGenerator } from '../../api/demo-exam-generator';
import { createDemoLessonPlanGenerator } from '../../api/demo-lesson-plan-generator';
import { createAccountClient, platformTransport } from '../../api/service-clients';
import { countingIds } from '../../api/testing/fixtures';
import { createLogger } from '../logger';
import { createBrowserFileExport } from '../../export/browser-file-export';
import { createUpdateController } from '../../updates/update-controller';
import { noopUpdaterPort } from '../../updates/updater-port';
import type { Services } from '../services';
import { createLocalStorageAdapter } from '../storage/local-storage-adapter';
import { dirtySourcesStore, setDirty } from '../unsaved/dirty-sources';
import { AppRoot } from './app-root';
import { resetUiStores } from './ui-stores';

const TEACHER = { email: 'lan@example.vn', password: 'matkhau123', fullName: 'Nguyễn Thị Lan' };
let fake: FakeService;

beforeAll(async () => {
  fake = await createFakeService({ users: [TEACHER] });
});
afterAll(() => fake.close());
beforeEach(() => {
  localStorage.clear();
  resetUiStores();
});
afterEach(cleanup);

test('a refused renewal keeps the page and its unsaved flags under a dialog that stays', async () => {
  const user = userEvent.setup();
  const storage = createLocalStorageAdapter();
  const ids = countingIds();
  const logger = createLogger({ requestId: 'run', sink: () => {} });
  const deps = { baseUrl: fake.url, fetch: platformTransport, ids, appVersion: '0.2.1' };
  const auth = createSessionManager({
    api: createAuthApi(createAccountClient(deps)),
    vault: createStoreVault(storage),
    logger,
  });
  await auth.init();
  await auth.login(TEACHER.email, TEACHER.password);
  const id = auth.getState().user!.id;
  localStorage.setItem(
    `mentaro:acct:${id}:teacherProfile`,
    JSON.stringify({
      schoolName: 'THPT Lê Lợi',
      department: 'Tổ Toán – Tin',
      fullName: TEACHER.fullName,
      grades: [10],
      subject: 'Toan',
      bookSeries: 'KNTT',
      updatedAt: '2026-03-01T00:00:00.000Z',
    }),
  );
  const services: Services = {
    storage,
    clock: { now: () => new Date() },
    ids,
    logger,
    loadHistory: async () => [],
    windowControl: { onCloseRequested: () => () => {}, destroy: async () => {} },
    lessonPlanGenerator: createDemoLessonPlanGenerator(),
    examQuestionGenerator: createDemoExamGenerator(),
    fileExport: createBrowserFileExport(),
    auth,
    updates: createUpdateController({ port: noopUpdaterPort, currentVersion: '0.2.1', logger }),
  };
  render(<AppRoot services={services} router="memory" initialPath="/kho-hoc-lieu" />);
  await screen.findByRole('heading', { name: 'Kho học liệu & mẫu Word' });
  setDirty('lesson-plan', true);
  const flags = dirtySourcesStore.getState().sources;

  // A generation call meets a 401 and the service refuses the renewal.
  const generation = createApiClient({ ...deps, auth });
  fake.expireAccessTokens();
  fake.script('/v1/auth/refresh', {
    status: 401,
    body: { error: { code: 'UNAUTHENTICATED', message: 'hết phiên' } },
  });
  await act(async () => {
    await expect(generation.request('GET', '/v1/me')).rejects.toMatchObject({
      code: 'SESSION_EXPIRED',
    });
  });

  const dialog = await screen.findByRole('dialog', { name: 'Đăng nhập lại' });
  await user.keyboard('{Escape}');
  await user.click(document.querySelector('.kx-overlay')!);
  expect(screen.getByRole('dialog', { name: 'Đăng nhập lại' })).toBe(dialog);
  const page = screen.getByRole('heading', { name: 'Kho học liệu & mẫu Word', hidden: true });
  expect(dirtySourcesStore.getState().sources).toBe(flags);

  await user.type(within(dialog).getByLabelText('Mật khẩu'), TEACHER.password);
  await user.click(within(dialog).getByRole('button', { name: 'Đăng nhập' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  // The very same page, not a rebuilt one, with the flags as they were.
  expect(screen.getByRole('heading', { name: 'Kho học liệu & mẫu Word' })).toBe(page);
  expect(dirtySourcesStore.getState().sources.get('lesson-plan')).toBe(true);
  expect(fake.requestsTo('/v1/auth/refresh')).toHaveLength(1);
});
