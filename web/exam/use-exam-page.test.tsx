import { act, cleanup, render, screen } from '@testing-library/react';
import { StrictMode, useMemo } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { countingIds } from '../api/testing/fixtures';
import {
  dirtySourcesStore,
  reset as resetDirty,
  saveAllDirty,
  setDirty,
} from '../core/unsaved/dirty-sources';
import { createExamDraftRepository } from './exam-drafts';
import { examSlots, resetExamStore, useExamStore } from './exam-store';
import {
  captureLog,
  fakeGenerator,
  lessonIds,
  memoryStorage,
  partOneCells,
} from './testing/exam-fixtures';
import { useExamPage, type ExamPageHandle } from './use-exam-page';

const exam = () => useExamStore.getState();
const IDS = lessonIds();
const PROFILE = { subject: 'Toan', bookSeries: 'KNTT', grades: [12] };

let mem: ReturnType<typeof memoryStorage>;
let log: ReturnType<typeof captureLog>;
let gen: ReturnType<typeof fakeGenerator>;
let handle: ExamPageHandle;

function Page({ draftId }: { draftId?: string }) {
  const deps = useMemo(
    () => ({
      drafts: createExamDraftRepository(mem.storage, log.logger),
      clock: { now: () => new Date('2026-03-01T02:00:00.000Z') },
      ids: countingIds('id'),
      logger: log.logger,
      generator: gen.generator,
    }),
    [],
  );
  handle = useExamPage({ deps, profile: PROFILE, draftId });
  return (
    <p>{handle.opening ? 'Đang mở đề kiểm tra…' : `trang đề, ${handle.loading.size} đang soạn`}</p>
  );
}

function History() {
  const { state } = useLocation();
  return <p>lịch sử: {(state as { notice?: string } | null)?.notice}</p>;
}

function show(path: string) {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/" element={<History />} />
          <Route path="/de-kiem-tra/:draftId?" element={<RoutedPage />} />
        </Routes>
      </MemoryRouter>
    </StrictMode>,
  );
}

function RoutedPage() {
  const { pathname } = useLocation();
  const id = pathname.split('/')[2];
  return <Page draftId={id || undefined} />;
}

const flush = () => act(async () => {});

beforeEach(() => {
  resetExamStore();
  resetDirty();
  mem = memoryStorage();
  log = captureLog();
  gen = fakeGenerator();
});
afterEach(() => cleanup());

describe('the exam page wiring', () => {
  it('starts from the profile, mirrors the unsaved flag and saves through the registry and Ctrl+S', async () => {
    show('/de-kiem-tra');
    await flush();
    expect(exam().setup).toMatchObject({ subject: 'Toan', bookSeries: 'KNTT', grade: 12 });
    expect(dirtySourcesStore.getState().sources.get('exam')).toBe(false);

    act(() => {
      exam().setSelected([IDS[0]], true, IDS);
    });
    expect(dirtySourcesStore.getState().sources.get('exam')).toBe(true);
    expect(await act(() => saveAllDirty())).toEqual({ ok: true });
    expect(dirtySourcesStore.getState().sources.get('exam')).toBe(false);

    act(() => exam().setRatio('biet', '45'));
    const ctrlS = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(ctrlS));
    expect(ctrlS.defaultPrevented).toBe(true);
    await flush();
    expect(exam().dirty).toBe(false);
    expect(log.lines.filter((l) => l.msg === 'exam-draft-saved')).toHaveLength(2);

    // Once the page is gone its saver is too.
    cleanup();
    setDirty('exam', true);
    expect(await saveAllDirty()).toEqual({ ok: false, failed: ['exam'] });
  });

  it('goes to the history page with the notice when the draft does not exist', async () => {
    show('/de-kiem-tra/nope');
    expect(screen.getByText('Đang mở đề kiểm tra…')).toBeTruthy();
    await flush();
    expect(screen.getByText('lịch sử: Không tìm thấy đề kiểm tra.')).toBeTruthy();
  });

  it('runs the queue while the page is shown and ends it when the page closes', async () => {
    show('/de-kiem-tra');
    await flush();
    act(() => {
      exam().setSelected([IDS[0]], true, IDS);
      exam().setCells(partOneCells([IDS[0]], 4));
      exam().setExamSession('s');
      exam().lock();
    });
    expect(screen.getByText('trang đề, 3 đang soạn')).toBeTruthy();
    const slots = examSlots(exam());
    act(() => handle.run(slots[3], 5));
    expect(screen.getByText('trang đề, 4 đang soạn')).toBeTruthy();
    expect(gen.calls.at(-1)?.variant).toBe(5);

    cleanup();
    expect(log.lines.filter((l) => l.msg === 'exam-generate-aborted').at(-1)).toMatchObject({
      pending: 4,
    });
    expect(gen.open()).toEqual([]);
  });
});
