// The exam page mounted as the shell mounts it, over an in-memory storage and a generator
// the test answers, for the screen tests.
import { render } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useParams } from 'react-router';
import { countingIds } from '../../api/testing/fixtures';
import type { ExamPageDeps } from '../../core/app/page-deps';
import type { ShellProfile } from '../../core/app/profile-seam';
import { ok } from '../../core/result';
import type { FileExport } from '../../export/file-export';
import { createExamDraftRepository } from '../exam-drafts';
import ExamPage from '../exam-page';
import { captureLog, fakeGenerator, memoryStorage } from './exam-fixtures';

export const TEACHER: ShellProfile = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [11, 12],
  subject: 'Toan',
  bookSeries: 'KNTT',
  educationDept: 'Sở GD&ĐT Hà Nội',
  place: 'Hà Nội',
  updatedAt: '2026-11-01T00:00:00.000Z',
};

export function examPageHarness(options: { deaf?: boolean } = {}) {
  const mem = memoryStorage();
  const log = captureLog();
  const gen = fakeGenerator(options);
  /** Every document handed to the file export, as saved. */
  const saved: Array<{ bytes: Uint8Array; fileName: string }> = [];
  const fileExport: FileExport = {
    async saveAndOpen(bytes, fileName) {
      saved.push({ bytes, fileName });
      return ok({ kind: 'opened', path: `/tmp/${fileName}` });
    },
  };
  const deps = {
    drafts: createExamDraftRepository(mem.storage, log.logger),
    clock: { now: () => new Date('2026-03-01T02:00:00.000Z') },
    ids: countingIds('id'),
    logger: log.logger,
    generator: gen.generator,
    fileExport,
  } as ExamPageDeps;

  function Routed() {
    const { draftId } = useParams();
    return <ExamPage deps={deps} profile={TEACHER} draftId={draftId} />;
  }
  function History() {
    const { state } = useLocation();
    return <p>lịch sử: {(state as { notice?: string } | null)?.notice}</p>;
  }

  const show = (path = '/de-kiem-tra') =>
    render(
      <StrictMode>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/" element={<History />} />
            <Route path="/de-kiem-tra/:draftId?" element={<Routed />} />
          </Routes>
        </MemoryRouter>
      </StrictMode>,
    );

  return { mem, log, gen, deps, saved, show };
}
