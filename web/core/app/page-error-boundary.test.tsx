import { afterEach, expect, test, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect } from 'react';
import { createLogger } from '../logger';
import { PAGE_FAILED_TEXT, PageErrorBoundary } from './page-error-boundary';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function setup() {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const lines: Record<string, unknown>[] = [];
  const logger = createLogger({ requestId: 'run', sink: (l) => lines.push(JSON.parse(l)) });
  const state = { broken: true, mounts: 0 };
  function Page({ name }: { name: string }) {
    useEffect(() => {
      state.mounts++;
    }, []);
    if (state.broken) throw new TypeError('không đọc được bản nháp');
    return <h1>{name}</h1>;
  }
  const at = (path: string) => (
    <PageErrorBoundary resetKey={path} logger={logger}>
      <Page name={path} />
    </PageErrorBoundary>
  );
  return { lines, state, at };
}

test('a failing page is replaced by the message and logged; "Tải lại" builds it anew', async () => {
  const user = userEvent.setup();
  const { lines, state, at } = setup();
  render(at('/giao-an'));
  expect(screen.getByRole('alert')).toHaveTextContent(PAGE_FAILED_TEXT);
  expect(lines).toContainEqual(
    expect.objectContaining({
      level: 'error',
      msg: 'page-render-failed',
      cause: 'TypeError: không đọc được bản nháp',
    }),
  );

  // Still failing: the message comes back.
  await user.click(screen.getByRole('button', { name: 'Tải lại' }));
  expect(screen.getByRole('alert')).toBeInTheDocument();

  state.broken = false;
  await user.click(screen.getByRole('button', { name: 'Tải lại' }));
  expect(screen.getByRole('heading', { name: '/giao-an' })).toBeInTheDocument();
  expect(state.mounts).toBe(1);
});

test('going to another page leaves the failure behind; a working page is never rebuilt', () => {
  const { state, at } = setup();
  const view = render(at('/giao-an'));
  expect(screen.getByRole('alert')).toBeInTheDocument();
  state.broken = false;
  view.rerender(at('/de-kiem-tra'));
  expect(screen.getByRole('heading', { name: '/de-kiem-tra' })).toBeInTheDocument();
  act(() => view.rerender(at('/de-kiem-tra')));
  expect(state.mounts).toBe(1);
});
