import { afterEach, describe, expect, test, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { AppError } from '../core/errors';
import { err, ok, type Result } from '../core/result';
import { initialsOf } from '../core/shell/initials';
import { ProfileCard } from './profile-card';
import { ProfileDialog, type ProfileDialogProps } from './profile-dialog';
import type { CleanProfile, TeacherProfile } from './teacher-profile';

afterEach(cleanup);

const PROFILE: TeacherProfile = {
  schoolName: 'THPT Chu Văn An',
  department: 'Tổ Toán – Tin',
  fullName: 'Nguyễn Thị Lan',
  grades: [10, 12],
  subject: 'Toan',
  bookSeries: 'CTST',
  educationDept: '',
  place: 'Hà Nội',
  updatedAt: '2026-11-01T00:00:00.000Z',
};

const saved = (p: CleanProfile): Result<TeacherProfile> =>
  ok({ educationDept: '', place: '', ...p, updatedAt: '2026-11-02T00:00:00.000Z' });

function Host(over: Partial<ProfileDialogProps> & { dirty?: (d: boolean) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>Mở</button>
      <ProfileDialog
        open={open}
        mode="setup"
        initial={null}
        onSubmit={async (p) => saved(p)}
        onSaved={() => setOpen(false)}
        onCancel={() => setOpen(false)}
        onDirtyChange={over.dirty ?? (() => {})}
        {...over}
      />
    </>
  );
}

const input = (id: string) => document.getElementById(id) as HTMLInputElement;

describe('profile dialog in setup mode', () => {
  test('cannot be dismissed, has no cancel and no footer, and starts from the suggested name', async () => {
    const user = userEvent.setup();
    render(<Host suggestedName="Trần Văn Bình" footer={<p>Phiên bản</p>} />);
    const dialog = screen.getByRole('dialog', { name: 'Thiết lập hồ sơ giáo viên' });
    expect(dialog).toHaveAccessibleDescription(
      'Chỉ cần làm một lần. Ứng dụng sẽ tự lọc đúng môn và bộ sách của thầy cô ở các lần sau.',
    );
    expect(input('profile-fullName')).toHaveValue('Trần Văn Bình');
    expect(input('profile-schoolName')).toHaveValue('');
    expect(input('profile-fullName')).toHaveAttribute('autocomplete', 'off');
    expect(within(dialog).queryByRole('button', { name: 'Hủy' })).toBeNull();
    expect(within(dialog).queryByText('Phiên bản')).toBeNull();
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBe(dialog);
  });

  test('an empty form shows every field message and saves nothing; a change clears its own', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn(async (p: CleanProfile) => saved(p));
    render(<Host onSubmit={onSubmit} />);
    await user.click(screen.getByRole('button', { name: 'Lưu hồ sơ' }));
    const messages: Record<string, string> = {
      'profile-fullName-error': 'Không được để trống.',
      'profile-schoolName-error': 'Không được để trống.',
      'profile-department-error': 'Không được để trống.',
      'profile-grades-error': 'Chọn ít nhất một khối lớp.',
      'profile-subject-error': 'Chọn môn học chính.',
      'profile-book-error': 'Chọn bộ sách mặc định.',
    };
    for (const [id, text] of Object.entries(messages)) {
      expect(document.getElementById(id), id).toHaveTextContent(text);
    }
    expect(input('profile-schoolName')).toHaveAttribute('aria-invalid', 'true');
    expect(input('profile-schoolName')).toHaveAccessibleDescription('Không được để trống.');
    expect(onSubmit).not.toHaveBeenCalled();
    await user.type(input('profile-schoolName'), 'T');
    expect(document.getElementById('profile-schoolName-error')).toBeNull();
    expect(document.getElementById('profile-department-error')).not.toBeNull();
  });

  test.each([
    [
      'a school name of 101 after trimming',
      'profile-schoolName',
      ` ${'a'.repeat(101)} `,
      'Tối đa 100 ký tự.',
    ],
    ['a place of 51', 'profile-place', 'b'.repeat(51), 'Tối đa 50 ký tự.'],
  ])('%s is refused under its field', async (_, id, text, message) => {
    const user = userEvent.setup();
    const onSubmit = vi.fn(async (p: CleanProfile) => saved(p));
    render(<Host onSubmit={onSubmit} />);
    await user.click(input(id));
    await user.paste(text);
    await user.click(screen.getByRole('button', { name: 'Lưu hồ sơ' }));
    expect(document.getElementById(`${id}-error`)).toHaveTextContent(message);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  test('a full form is saved cleaned: names trimmed, grades ticked 12 then 10 as [10, 12]', async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn(async (p: CleanProfile) => saved(p));
    const onSaved = vi.fn();
    render(<Host onSubmit={onSubmit} onSaved={onSaved} />);
    await user.type(input('profile-fullName'), '  Nguyễn Thị Lan ');
    await user.type(input('profile-schoolName'), 'THPT Chu Văn An');
    await user.type(input('profile-department'), 'Tổ Toán – Tin');
    await user.click(screen.getByLabelText('Lớp 12'));
    await user.click(screen.getByLabelText('Lớp 10'));
    await user.selectOptions(screen.getByLabelText('Môn học chính'), 'Toan');
    await user.click(screen.getByLabelText('Kết nối tri thức'));
    await user.keyboard('{Enter}');
    expect(onSubmit).toHaveBeenCalledWith({
      schoolName: 'THPT Chu Văn An',
      department: 'Tổ Toán – Tin',
      fullName: 'Nguyễn Thị Lan',
      grades: [10, 12],
      subject: 'Toan',
      bookSeries: 'KNTT',
    });
    expect(onSaved).toHaveBeenCalledWith(expect.objectContaining({ grades: [10, 12] }));
  });
});

describe('profile dialog in edit mode', () => {
  test('starts from the profile, shows the footer, and Escape or Hủy cancels', async () => {
    const user = userEvent.setup();
    const onCancel = vi.fn();
    render(<Host mode="edit" initial={PROFILE} onCancel={onCancel} footer={<p>Phiên bản</p>} />);
    const dialog = screen.getByRole('dialog', { name: 'Sửa hồ sơ giáo viên' });
    expect(dialog).toHaveAccessibleDescription(
      'Thay đổi được áp dụng cho các tài liệu tạo từ bây giờ.',
    );
    expect(input('profile-fullName')).toHaveValue('Nguyễn Thị Lan');
    expect(input('profile-place')).toHaveValue('Hà Nội');
    expect(input('profile-grade-10')).toBeChecked();
    expect(input('profile-grade-11')).not.toBeChecked();
    expect(input('profile-book-CTST')).toBeChecked();
    expect(within(dialog).getByText('Phiên bản')).toBeInTheDocument();
    await user.keyboard('{Escape}');
    await user.click(within(dialog).getByRole('button', { name: 'Hủy' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  test('the unsaved flag follows the values: the old value typed again clears it; closing clears it', async () => {
    const user = userEvent.setup();
    const reports: boolean[] = [];
    render(<Host mode="edit" initial={PROFILE} dirty={(d) => reports.push(d)} />);
    await user.type(input('profile-department'), 'x');
    await user.click(input('profile-grade-11'));
    await user.type(input('profile-department'), '{Backspace}');
    await user.click(input('profile-grade-11'));
    expect(reports).toEqual([false, true, false]);
    await user.type(input('profile-place'), '!');
    await user.click(screen.getByRole('button', { name: 'Hủy' }));
    expect(reports).toEqual([false, true, false, true, false]);
  });

  test('a failed save keeps the dialog open with its values and says why; saving shows its state', async () => {
    const user = userEvent.setup();
    let finish = (_: Result<TeacherProfile>) => {};
    const onSubmit = vi.fn(() => new Promise<Result<TeacherProfile>>((r) => (finish = r)));
    const reports: boolean[] = [];
    render(
      <Host mode="edit" initial={PROFILE} onSubmit={onSubmit} dirty={(d) => reports.push(d)} />,
    );
    await user.clear(input('profile-department'));
    await user.type(input('profile-department'), 'Tổ Khoa học tự nhiên');
    await user.click(screen.getByRole('button', { name: 'Lưu hồ sơ' }));
    const busy = screen.getByRole('button', { name: 'Đang lưu…' });
    expect(busy).toBeDisabled();
    expect(busy).toHaveAttribute('aria-busy', 'true');
    expect(screen.getByRole('button', { name: 'Hủy' })).toBeDisabled();
    await user.keyboard('{Enter}');
    expect(onSubmit).toHaveBeenCalledTimes(1);
    await act(async () => finish(err(new AppError('PROFILE_SAVE_FAILED', 'đĩa đầy'))));
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Không lưu được hồ sơ. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu hồ sơ lần nữa.',
    );
    expect(screen.getByRole('dialog', { name: 'Sửa hồ sơ giáo viên' })).toBeInTheDocument();
    expect(input('profile-department')).toHaveValue('Tổ Khoa học tự nhiên');
    expect(reports.at(-1)).toBe(true);
  });
});

describe('profile card', () => {
  test('names the teacher, and collapsed keeps only the avatar in sight', () => {
    const onClick = vi.fn();
    const { rerender } = render(
      <ProfileCard profile={PROFILE} collapsed={false} onClick={onClick} />,
    );
    const card = screen.getByRole('button', { name: 'Hồ sơ giáo viên: Nguyễn Thị Lan' });
    expect(card).toHaveAttribute('title', 'Bấm để sửa hồ sơ');
    expect(card).toHaveTextContent('GV. Nguyễn Thị Lan');
    expect(card).toHaveTextContent('Tổ Toán – Tin');
    expect(card).toHaveTextContent('Bộ sách: Chân trời sáng tạo');
    expect(screen.getByText('NL')).toHaveAttribute('aria-hidden', 'true');
    card.click();
    expect(onClick).toHaveBeenCalledTimes(1);
    rerender(<ProfileCard profile={PROFILE} collapsed onClick={onClick} />);
    expect(card).toHaveAttribute('title', 'Nguyễn Thị Lan — bấm để sửa hồ sơ');
    expect(screen.getByText('GV. Nguyễn Thị Lan').parentElement).toHaveClass('sr-only');
  });

  test.each([
    ['  toán   lý   hoá  ', 'TH'],
    ['lan', 'L'],
    ['', ''],
    ['   ', ''],
    ['Nguyễn Thị Ánh', 'NÁ'],
  ])('initialsOf(%j) is %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});
