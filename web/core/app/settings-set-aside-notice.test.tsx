import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { SettingsSetAsideNotice } from './settings-set-aside-notice';

const COPY = '/home/co-lan/.local/share/vn.norvane.mentaro/settings.json.corrupt-20261216T023743Z';

afterEach(cleanup);

describe('SettingsSetAsideNotice', () => {
  test('says the settings were set aside and where, until the teacher has read it', async () => {
    render(<SettingsSetAsideNotice copy={COPY} />);
    const dialog = screen.getByRole('dialog', { name: 'Không đọc được file cài đặt' });
    expect(dialog.textContent).toContain('File cài đặt bị hỏng nên đã được để riêng');
    expect(dialog.textContent).toContain(COPY);
    await userEvent.click(screen.getByRole('button', { name: 'Đã hiểu' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('Escape closes it too', async () => {
    render(<SettingsSetAsideNotice copy={COPY} />);
    expect(screen.getByRole('dialog')).toBeTruthy();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('nothing is said when the file was read', () => {
    render(<SettingsSetAsideNotice copy={undefined} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
