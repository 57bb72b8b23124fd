// Faults found by trying the page with hostile input, one row each. Every row failed before
// its mend; the detailed behaviour of each piece is tested beside its code.
import { afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import katex from 'katex';
import { createDemoExamGenerator } from './api/demo-exam-generator';
import { createDemoLessonPlanGenerator } from './api/demo-lesson-plan-generator';
import { AppRoot } from './core/app/app-root';
import { resetUiStores } from './core/app/ui-stores';
import { createDraftRepository } from './core/drafts/draft-repository';
import { AppError, messageFor, messageForCode, type ErrorCode } from './core/errors';
import { createLogger, type Logger } from './core/logger';
import { manualSession, signedInAs, TEST_USER } from './account/testing/session';
import type { Services } from './core/services';
import { QuitGuard } from './core/shutdown';
import { createLocalStorageAdapter } from './core/storage/local-storage-adapter';
import { formatDate } from './core/text';
import { reset as resetDirtySources } from './core/unsaved/dirty-sources';
import type { CloseRequestHandler, WindowControl } from './core/window-control';
import { createNativeWindowControl } from './core/window-control-native';
import { drawEditorFormula } from './richdoc/inline-math-node';
import { clearFormulaCache } from './richdoc/formula-drawing';
import { MATH_TOO_LARGE_TITLE } from './richdoc/formula-limits';
import { MathSpan } from './richdoc/math-span';
import { sanitizeDoc } from './richdoc/sanitize';
import { warmFormulaDrawing } from './richdoc/testing/warm-drawing';
import { createBrowserFileExport } from './export/browser-file-export';
import { createUpdateController } from './updates/update-controller';
import { noopUpdaterPort } from './updates/updater-port';

// The exam page stands in for any page whose render fails.
const crash = vi.hoisted(() => ({ on: false }));
vi.mock('./exam/exam-page', () => ({
  default: function CrashingPage() {
    if (crash.on) throw new Error('trang hỏng');
    return <h1>Ma trận đề</h1>;
  },
}));

type Line = [level: string, msg: string, fields: Record<string, unknown> | undefined];

function recordingLogger() {
  const lines: Line[] = [];
  const logger: Logger = {
    info: (m, f) => lines.push(['info', m, f]),
    warn: (m, f) => lines.push(['warn', m, f]),
    error: (m, f) => lines.push(['error', m, f]),
  };
  return { logger, lines };
}

function heldWindow() {
  const handlers: CloseRequestHandler[] = [];
  const destroy = vi.fn(async () => {});
  const windowControl: WindowControl = {
    onCloseRequested: (h) => {
      handlers.push(h);
      return () => void handlers.splice(handlers.indexOf(h), 1);
    },
    destroy,
  };
  const close = () =>
    act(async () => {
      for (const h of [...handlers]) await h({ preventDefault: () => {} });
    });
  return { windowControl, handlers, destroy, close };
}

/** A shell whose event subscription is refused `refusals` times before it is accepted. */
function refusingShell(refusals: number) {
  let left = refusals;
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      mentaro: {
        postMessage: async (text: string) => {
          const c = JSON.parse(text) as { cmd: string };
          if (c.cmd !== 'plugin:event|listen') return null;
          if (left-- > 0) throw new Error('event plugin not ready');
          return 7;
        },
      },
    },
  };
  const sink = globalThis as unknown as { __MENTARO_EVENT__: (e: string, p: unknown) => void };
  return { emit: (event: string) => sink.__MENTARO_EVENT__(event, null) };
}

/** A bullet list nested `depth` levels deep whose innermost item holds a bare text node. */
function nestedLists(depth: number): unknown {
  let block: unknown = { type: 'text', text: 'lạc chỗ' };
  for (let i = 0; i < depth; i++) {
    block = { type: 'bulletList', content: [{ type: 'listItem', content: [block] }] };
  }
  return { type: 'doc', content: [block] };
}

function withZone<T>(zone: string, run: () => T): T {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return run();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

const SHUTDOWN_TEXT = 'Chưa lưu xong dữ liệu nên chưa thể thoát. Thử đóng lại sau ít giây.';

interface Row {
  fault: string;
  check: () => void | Promise<void>;
}

const rows: Row[] = [
  {
    fault: 'a refused subscription to the close request is logged and subscribed again',
    async check() {
      const shell = refusingShell(2);
      const { logger, lines } = recordingLogger();
      const wc = await createNativeWindowControl({ logger, retryDelayMs: 5 });
      const handler = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
      const stop = wc.onCloseRequested(handler);
      try {
        await waitFor(() => expect(lines.filter(([l]) => l === 'error')).toHaveLength(2));
        expect(lines[0]).toEqual([
          'error',
          'window-close-listen-failed',
          { cause: 'event plugin not ready' },
        ]);
        await waitFor(() => {
          shell.emit('window-close-requested');
          expect(handler).toHaveBeenCalled();
        });
      } finally {
        stop();
        delete (globalThis as Record<string, unknown>).webkit;
      }
    },
  },
  {
    fault: 'error texts are looked up by own property only',
    check() {
      for (const code of ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf']) {
        expect(messageForCode(code, 'dự phòng')).toBe('dự phòng');
        expect(messageFor(new AppError(code as ErrorCode, 'mã lạ'))).toBe('');
      }
    },
  },
  {
    fault: 'a draft check that throws on a stored entry counts it as invalid',
    async check() {
      const storage = createLocalStorageAdapter();
      await storage.set('lessonPlanDrafts', [null, { id: 'a' }]);
      const { logger, lines } = recordingLogger();
      const repo = createDraftRepository<{ id: string }>({
        storage,
        key: 'lessonPlanDrafts',
        // Written for records only, as a kind's check may well be.
        isValid: (e) => typeof (e as { id: unknown }).id === 'string',
        logger,
        event: 'draft',
      });
      expect(await repo.list()).toEqual([{ id: 'a' }]);
      expect(await repo.get('a')).toEqual({ id: 'a' });
      expect(lines[0]).toEqual([
        'error',
        'draft-load-failed',
        { code: 'DRAFT_LOAD_FAILED', skipped: 1 },
      ]);
    },
  },
  {
    fault: 'formatDate answers the empty text for an unreadable time',
    check() {
      for (const t of ['', 'hôm qua', '2026-13-45T00:00:00Z']) expect(formatDate(t)).toBe('');
      expect(formatDate('2026-11-30T17:30:00.000Z')).toBe('01/12/2026');
    },
  },
  {
    fault: "one page's render failure keeps the shell and the quit guard, and offers Tải lại",
    async check() {
      localStorage.setItem(
        `mentaro:acct:${TEST_USER.id}:teacherProfile`,
        JSON.stringify({
          schoolName: 'THPT Chu Văn An',
          department: 'Tổ Toán',
          fullName: 'Nguyễn Thị Lan',
          grades: [12],
          subject: 'Toan',
          bookSeries: 'KNTT',
          updatedAt: '2026-11-01T00:00:00.000Z',
        }),
      );
      const win = heldWindow();
      const { logger, lines } = recordingLogger();
      const services: Services = {
        storage: createLocalStorageAdapter(),
        clock: { now: () => new Date('2026-11-03T01:30:00Z') },
        ids: { next: () => 'id-1' },
        logger,
        loadHistory: async () => [],
        windowControl: win.windowControl,
        lessonPlanGenerator: createDemoLessonPlanGenerator(),
        examQuestionGenerator: createDemoExamGenerator(),
        fileExport: createBrowserFileExport(),
        auth: manualSession(signedInAs()),
        updates: createUpdateController({ port: noopUpdaterPort, currentVersion: '0.2.1', logger }),
      };
      crash.on = true;
      vi.spyOn(console, 'error').mockImplementation(() => {});
      render(<AppRoot services={services} router="memory" initialPath="/de-kiem-tra" />);
      const alert = await screen.findByRole('alert');
      expect(alert).toHaveTextContent('Trang này gặp lỗi và không hiển thị được.');
      expect(screen.getByRole('complementary', { name: 'Thanh bên' })).toBeInTheDocument();
      expect(lines.map(([, m]) => m)).toContain('page-render-failed');

      crash.on = false;
      await act(async () => screen.getByRole('button', { name: 'Tải lại' }).click());
      expect(await screen.findByRole('heading', { name: 'Ma trận đề' })).toBeInTheDocument();

      expect(win.handlers).toHaveLength(1);
      await win.close();
      await waitFor(() => expect(win.destroy).toHaveBeenCalledTimes(1));
    },
  },
  {
    fault: 'an unlock time without an offset is read as UTC',
    check() {
      for (const zone of ['America/New_York', 'Asia/Tokyo', 'UTC']) {
        const text = withZone(zone, () =>
          messageFor(
            new AppError('RATE_LIMITED', 'khoá', [], {
              context: { resetAt: '2026-03-01T07:05:00' },
            }),
          ),
        );
        expect(text).toBe('Tạm khoá do thử quá nhiều lần. Thử lại sau 14:05.');
      }
    },
  },
  {
    fault: 'a log call with a circular or BigInt field writes its line and never throws',
    check() {
      const out: string[] = [];
      const log = createLogger({ requestId: 'run', sink: (l) => out.push(l) });
      const loop: Record<string, unknown> = { name: 'vòng' };
      loop.self = loop;
      log.error('docx-export-failed', { code: 'EXPORT_FAILED', detail: loop });
      log.info('docx-exported', { fileName: 'a.docx', formulaFailures: 10n });
      expect(out).toHaveLength(2);
      expect(JSON.parse(out[0])).toMatchObject({
        msg: 'docx-export-failed',
        code: 'EXPORT_FAILED',
        detail: { name: 'vòng' },
      });
      expect(JSON.parse(out[1])).toMatchObject({ fileName: 'a.docx', formulaFailures: '10' });
    },
  },
  {
    fault: 'a failed destroy during quit shows the same text as a failed flush',
    async check() {
      const win = heldWindow();
      win.destroy.mockRejectedValue('window not found');
      const { logger } = recordingLogger();
      const storage = createLocalStorageAdapter();
      render(
        <QuitGuard
          services={{ storage, logger, windowControl: win.windowControl }}
          onQuitReady={() => {}}
        />,
      );
      await win.close();
      expect(await screen.findByRole('alert')).toHaveTextContent(SHUTDOWN_TEXT);
    },
  },
  {
    fault: 'sanitizeDoc applied to its own result changes nothing, at every depth',
    check() {
      for (let depth = 1; depth <= 210; depth++) {
        const once = sanitizeDoc(nestedLists(depth));
        expect(sanitizeDoc(once), `depth ${depth}`).toEqual(once);
      }
    },
  },
  {
    fault: 'formula sizes are capped in the view and in the editor',
    check() {
      clearFormulaCache();
      // Lengths of the drawing (its inline styles), not of the source kept beside it.
      const lengths = (html: string) =>
        [...html.matchAll(/style="[^"]*"/g)]
          .flatMap((m) => [...m[0].matchAll(/(-?\d+(?:\.\d+)?)em/g)])
          .map((m) => Math.abs(Number(m[1])));
      const viewed = render(<MathSpan latex="\rule{5000em}{5000em}" />).container.innerHTML;
      const dom = document.createElement('span');
      drawEditorFormula(dom, '\\rule{5000em}{5000em}');
      for (const html of [viewed, dom.innerHTML]) {
        expect(html).toContain('katex');
        expect(Math.max(...lengths(html))).toBeLessThanOrEqual(20);
      }
      for (const latex of ['\\kern{-500em}x', '\\raisebox{-500em}{x}']) {
        const el = render(<MathSpan latex={latex} />).container.firstElementChild;
        expect(el).toHaveAttribute('data-math-error');
      }
    },
  },
  {
    fault: 'a formula over 2,000 characters is a formula error and is never rendered',
    check() {
      clearFormulaCache();
      const latex = 'x+'.repeat(1000) + 'y';
      // KaTeX's build step, which every drawing starts with.
      const renders = vi.spyOn(
        katex as unknown as { __renderToDomTree: () => unknown },
        '__renderToDomTree',
      );
      const el = render(<MathSpan latex={latex} />).container.firstElementChild;
      expect(el).toHaveAttribute('data-math-error');
      expect(el).toHaveAttribute('title', MATH_TOO_LARGE_TITLE);
      expect(el?.textContent).toBe(latex);
      const dom = document.createElement('span');
      drawEditorFormula(dom, latex);
      expect(dom.textContent).toBe(latex);
      expect(renders).not.toHaveBeenCalled();
      // Exactly 2,000 still renders (spaces, so that its drawing stays small).
      expect(
        render(<MathSpan latex={'x+y'.padEnd(2000)} />).container.querySelector('.kx-math'),
      ).not.toBeNull();
      expect(renders).toHaveBeenCalledTimes(1);
    },
  },
];

beforeAll(warmFormulaDrawing);

beforeEach(() => {
  localStorage.clear();
  resetUiStores();
  resetDirtySources();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  crash.on = false;
});

test.each(rows)('$fault', ({ check }) => check());
