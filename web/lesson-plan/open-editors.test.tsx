// Text typed into an open editor of the A4 preview: saving takes it along, a restart asks,
// and leaving the page keeps it in the plan as unsaved work.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { createDemoLessonPlanGenerator } from '../api/demo-lesson-plan-generator';
import { createBrowserFileExport } from '../export/browser-file-export';
import { sleep } from '../core/abort';
import type { LessonPlanPageDeps } from '../core/app/page-deps';
import {
  anyDirty,
  dirtySourcesStore,
  reset as resetDirtySources,
} from '../core/unsaved/dirty-sources';
import { parseMarkdownLite } from '../richdoc/markup';
import type { RichDoc } from '../richdoc/model';
import { resetEditingCount, useEditingCountStore } from '../richdoc/editing-count-store';
import { createLessonPlanDraftRepository } from './drafts';
import LessonPlanPage from './lesson-plan-page';
import { resetLessonPlanStore, useLessonPlanStore } from './lesson-plan-store';
import {
  PROFILE,
  countingIds,
  logLines,
  memoryStorage,
  readyConfig,
  tickingClock,
  type MemoryStorage,
} from './testing/fixtures';

// A plain text box stands in for the editor; it hands back the document typed as JSON.
vi.mock('../richdoc/lazy-rich-editor', () => ({
  prefetchRichEditor: () => Promise.resolve(),
  editorCodeAtHand: () => true,
  RichEditor: (props: { label: string; value: RichDoc; onChange: (d: unknown) => void }) => (
    <textarea
      aria-label={props.label}
      defaultValue={JSON.stringify(props.value)}
      onChange={(e) => props.onChange(JSON.parse(e.target.value))}
    />
  ),
}));

let storage: MemoryStorage;
let deps: LessonPlanPageDeps;
let go: (to: string) => void;

function Nav() {
  const navigate = useNavigate();
  go = (to) => void navigate(to);
  return null;
}

function show() {
  return render(
    <MemoryRouter initialEntries={['/giao-an']}>
      <Nav />
      <Routes>
        <Route path="/" element={<p>trang đầu</p>} />
        <Route
          path="giao-an/:draftId?"
          element={<LessonPlanPage deps={deps} profile={PROFILE} />}
        />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  resetLessonPlanStore();
  resetEditingCount();
  resetDirtySources();
  storage = memoryStorage();
  const log = logLines();
  deps = {
    generator: createDemoLessonPlanGenerator({ sleep: (_ms, signal) => sleep(1, signal) }),
    drafts: createLessonPlanDraftRepository(storage, log.logger),
    clock: tickingClock('2026-11-03T01:00:00.000Z'),
    ids: countingIds(),
    logger: log.logger,
    fileExport: createBrowserFileExport(),
  };
});
afterEach(cleanup);

const toolbar = () => within(screen.getByRole('toolbar', { name: 'Thao tác tài liệu' }));
const TYPED = parseMarkdownLite('Mục tiêu do thầy cô viết lại.');
const storedObjective = () =>
  JSON.parse(storage.texts.get('lessonPlanDrafts')!)[0].activities.mo_dau.content.muc_tieu;

/** A generated, saved plan with activity 1 open in its editors and its objective retyped. */
async function typedIntoSavedPlan() {
  const user = userEvent.setup();
  show();
  act(() => useLessonPlanStore.getState().patchConfig(readyConfig()));
  await user.click(screen.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' }));
  await waitFor(() =>
    expect(useLessonPlanStore.getState().activities.van_dung.status).toBe('done'),
  );
  await user.click(toolbar().getByRole('button', { name: 'Lưu nháp' }));
  await toolbar().findByText('Đã lưu nháp.');
  const activity = within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' }));
  await user.click(activity.getByRole('button', { name: 'Sửa trực tiếp' }));
  const box = await activity.findByLabelText('a) Mục tiêu');
  fireEvent.change(box, { target: { value: JSON.stringify(TYPED) } });
  return user;
}

describe('text in an open editor', () => {
  it('shows as unsaved and counts for the quit guard', async () => {
    await typedIntoSavedPlan();
    expect(useLessonPlanStore.getState().dirty).toBe(false);
    expect(toolbar().getByText('Có thay đổi chưa lưu')).toBeInTheDocument();
    expect(toolbar().queryByText('Đã lưu nháp.')).toBeNull();
    expect(anyDirty()).toBe(true);
  });

  it.each([
    {
      name: '"Lưu nháp"',
      press: () => fireEvent.click(toolbar().getByRole('button', { name: 'Lưu nháp' })),
    },
    {
      name: 'Ctrl+S',
      press: () => fireEvent.keyDown(window, { key: 's', ctrlKey: true }),
    },
  ])(
    'goes into the draft that $name saves, and only then is it called saved',
    async ({ press }) => {
      await typedIntoSavedPlan();
      act(() => press());
      await waitFor(() => expect(storedObjective()).toEqual(TYPED));
      await toolbar().findByText('Đã lưu nháp.');
      expect(screen.queryByLabelText('a) Mục tiêu')).toBeNull();
      expect(useLessonPlanStore.getState().activities.mo_dau).toMatchObject({ edited: true });
      expect(useLessonPlanStore.getState().dirty).toBe(false);
      expect(useEditingCountStore.getState().count).toBe(0);
      expect(anyDirty()).toBe(false);
    },
  );

  it('makes "Soạn lại từ đầu" ask first', async () => {
    const user = await typedIntoSavedPlan();
    await user.click(screen.getByRole('button', { name: 'Soạn lại từ đầu' }));
    expect(
      await screen.findByRole('alertdialog', { name: 'Soạn lại từ đầu?' }),
    ).toBeInTheDocument();
    expect(useLessonPlanStore.getState().locked).toBe(true);
  });

  it('stays in the plan as unsaved work when the page is left', async () => {
    await typedIntoSavedPlan();
    act(() => go('/'));
    await screen.findByText('trang đầu');
    await waitFor(() => expect(useLessonPlanStore.getState().dirty).toBe(true));
    expect(useLessonPlanStore.getState().activities.mo_dau.content!.muc_tieu).toEqual(TYPED);
    expect(dirtySourcesStore.getState().sources.get('lesson-plan')).toBe(true);
    expect(useEditingCountStore.getState().count).toBe(0);
  });
});
