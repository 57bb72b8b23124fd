import { afterEach, describe, expect, test, vi } from 'vitest';
import { useState } from 'react';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  BlockingScreen,
  Button,
  ChoiceDialog,
  ConfirmDialog,
  FieldError,
  Input,
  Modal,
  ToggleChip,
} from './index';

afterEach(cleanup);

describe('form controls', () => {
  test('a Button without a type does not submit its form; type "submit" does', async () => {
    const user = userEvent.setup();
    const submit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    render(
      <form onSubmit={submit}>
        <Button>Thêm</Button>
        <Button type="submit">Lưu</Button>
      </form>,
    );
    await user.click(screen.getByRole('button', { name: 'Thêm' }));
    expect(submit).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Lưu' }));
    expect(submit).toHaveBeenCalledTimes(1);
  });

  test('a FieldError without text leaves nothing for a description reference', () => {
    const { rerender } = render(
      <>
        <Input aria-label="Họ tên" aria-describedby="name-error" aria-invalid />
        <FieldError id="name-error">{''}</FieldError>
      </>,
    );
    expect(document.getElementById('name-error')).toBeNull();
    expect(screen.getByRole('textbox')).not.toHaveAccessibleDescription();
    rerender(
      <>
        <Input aria-label="Họ tên" aria-describedby="name-error" aria-invalid />
        <FieldError id="name-error">Nhập họ tên.</FieldError>
      </>,
    );
    expect(screen.getByRole('textbox')).toHaveAccessibleDescription('Nhập họ tên.');
  });

  test('a checkbox chip toggles its hidden input; invalid shows only while unchecked', async () => {
    const user = userEvent.setup();
    function Chip() {
      const [on, setOn] = useState(false);
      return (
        <ToggleChip
          type="checkbox"
          id="c1"
          label="Biết"
          checked={on}
          invalid
          onChange={(e) => setOn(e.target.checked)}
        />
      );
    }
    render(<Chip />);
    const box = screen.getByRole('checkbox', { name: 'Biết' });
    const chip = box.closest('label')!;
    expect(chip).toHaveAttribute('data-invalid', 'true');
    await user.click(screen.getByText('Biết'));
    expect(box).toBeChecked();
    expect(chip).toHaveAttribute('data-checked', 'true');
    expect(chip).toHaveAttribute('data-invalid', 'false');
  });
});

describe('dialogs', () => {
  test('Escape dismisses a dismissible modal once and leaves a non-dismissible one open', async () => {
    const user = userEvent.setup();
    const onDismiss = vi.fn();
    const { rerender } = render(
      <Modal open title="Trợ giúp" onDismiss={onDismiss}>
        <p>nội dung</p>
      </Modal>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Trợ giúp' });
    expect(dialog).not.toHaveAttribute('aria-describedby');
    await user.keyboard('{Escape}');
    expect(onDismiss).toHaveBeenCalledTimes(1);
    // Open exactly while the caller says so.
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    onDismiss.mockClear();
    rerender(
      <Modal open title="Hồ sơ" dismissible={false} onDismiss={onDismiss}>
        <p>nội dung</p>
      </Modal>,
    );
    await user.keyboard('{Escape}');
    expect(onDismiss).not.toHaveBeenCalled();
  });

  test('clicking the overlay keeps every dialog open', async () => {
    const user = userEvent.setup();
    const onDismiss = vi.fn();
    const onCancel = vi.fn();
    render(
      <>
        <Modal open title="A" description="mô tả" onDismiss={onDismiss} />
        <ConfirmDialog
          open
          title="B"
          description="b"
          cancelLabel="Ở lại"
          confirmLabel="Thoát"
          onCancel={onCancel}
          onConfirm={() => {}}
        />
      </>,
    );
    for (const overlay of document.querySelectorAll('.kx-overlay')) {
      await user.pointer({ keys: '[MouseLeft]', target: overlay as Element });
    }
    expect(onDismiss).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
    expect(document.querySelectorAll('[role="dialog"], [role="alertdialog"]')).toHaveLength(2);
  });

  test('a confirmation raised from a modal is in front, takes the focus, and Escape cancels only it', async () => {
    const user = userEvent.setup();
    const dismissModal = vi.fn();
    function Flow() {
      const [asking, setAsking] = useState(false);
      return (
        <Modal open title="Hồ sơ" onDismiss={dismissModal}>
          <Button onClick={() => setAsking(true)}>Huỷ</Button>
          <ConfirmDialog
            open={asking}
            title="Bỏ thay đổi?"
            description="Các thay đổi sẽ mất."
            cancelLabel="Ở lại"
            confirmLabel="Bỏ"
            onCancel={() => setAsking(false)}
            onConfirm={() => setAsking(false)}
          />
        </Modal>
      );
    }
    render(<Flow />);
    await user.click(screen.getByRole('button', { name: 'Huỷ' }));
    const confirm = screen.getByRole('alertdialog', { name: 'Bỏ thay đổi?' });
    expect(confirm).toHaveClass('kx-dialog--confirm');
    expect(screen.getByRole('button', { name: 'Ở lại' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(dismissModal).not.toHaveBeenCalled();
  });

  test('a choice dialog focuses its first choice and cancels on Escape', async () => {
    const user = userEvent.setup();
    const onCancel = vi.fn();
    const save = vi.fn();
    render(
      <ChoiceDialog
        open
        title="Lưu trước khi cập nhật?"
        description="Còn thay đổi chưa lưu."
        choices={[
          { label: 'Lưu rồi cập nhật', variant: 'primary', onSelect: save },
          { label: 'Cập nhật không lưu', variant: 'danger', onSelect: () => {} },
        ]}
        onCancel={onCancel}
      />,
    );
    expect(screen.getByRole('button', { name: 'Lưu rồi cập nhật' })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(save).toHaveBeenCalledTimes(1);
    await user.keyboard('{Escape}');
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  test('a blocking screen opened over a modal takes the pointer and focus, and a confirmation opened from it is in front again', async () => {
    const user = userEvent.setup();
    const quit = vi.fn();
    function Flow() {
      const [blocked, setBlocked] = useState(false);
      const [asking, setAsking] = useState(false);
      return (
        <>
          <Modal open title="Hồ sơ">
            <Button onClick={() => setBlocked(true)}>Chặn</Button>
          </Modal>
          <BlockingScreen open={blocked} title="Cần cập nhật">
            <Button onClick={() => setAsking(true)}>Thoát</Button>
          </BlockingScreen>
          <ConfirmDialog
            open={asking}
            title="Thoát khi chưa lưu?"
            description="…"
            cancelLabel="Ở lại"
            confirmLabel="Thoát không lưu"
            onCancel={() => setAsking(false)}
            onConfirm={quit}
          />
        </>
      );
    }
    render(<Flow />);
    await user.click(screen.getByRole('button', { name: 'Chặn' }));
    const blocking = screen.getByRole('dialog', { name: 'Cần cập nhật' });
    expect(blocking.contains(document.activeElement)).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Thoát' }));
    expect(screen.getByRole('button', { name: 'Ở lại' })).toHaveFocus();
    await user.click(screen.getByRole('button', { name: 'Thoát không lưu' }));
    expect(quit).toHaveBeenCalledTimes(1);
  });
});
