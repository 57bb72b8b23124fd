import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { SettingsSetAside } from '../storage/storage-adapter';
import { SettingsSetAsideNotice } from './settings-set-aside-notice';

const DIR = '/home/co-lan/.local/share/vn.norvane.mentaro';
const COPY = `${DIR}/settings.json.corrupt-20261216T023743Z`;

afterEach(cleanup);

describe('SettingsSetAsideNotice', () => {
  test.each<{ setAside: SettingsSetAside; title: string; says: string[] }>([
    {
      setAside: { kind: 'unreadable', path: COPY },
      title: 'Không đọc được file cài đặt',
      says: ['File cài đặt bị hỏng nên đã được để riêng'],
    },
    {
      setAside: { kind: 'mended', path: COPY, replaced: 1 },
      title: 'File cài đặt có ký tự không đọc được',
      says: ['Có 1 ký tự trong file cài đặt không đọc được', 'dấu “\uFFFD”', 'vẫn giữ nguyên'],
    },
    {
      setAside: { kind: 'mended', path: COPY, replaced: 31_562 },
      title: 'File cài đặt có ký tự không đọc được',
      says: ['Có 31.562 ký tự'],
    },
  ])(
    '$setAside.kind, $setAside.replaced: says what and where, until read',
    async ({ setAside, title, says }) => {
      render(<SettingsSetAsideNotice setAside={setAside} />);
      const dialog = screen.getByRole('dialog', { name: title });
      for (const text of says) expect(dialog.textContent).toContain(text);
      expect(dialog.textContent).toContain(COPY);
      await userEvent.click(screen.getByRole('button', { name: 'Đã hiểu' }));
      expect(screen.queryByRole('dialog')).toBeNull();
    },
  );

  test('Escape closes it too', async () => {
    render(<SettingsSetAsideNotice setAside={{ kind: 'unreadable', path: COPY }} />);
    expect(screen.getByRole('dialog')).toBeTruthy();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('nothing is said when the file was read whole', () => {
    render(<SettingsSetAsideNotice setAside={undefined} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
