// A question open in its editors on step 3: what is changed there is unsaved work, a save
// takes it along, and leaving the step keeps it on the card instead of dropping it.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { anyDirty, reset as resetDirty } from '../core/unsaved/dirty-sources';
import { resetEditingCount, useEditingCountStore } from '../richdoc/editing-count-store';
import { resetExamStore, useExamStore } from './exam-store';
import { lessonsForSetup } from './matrix';
import { examPageHarness } from './testing/exam-page-harness';
import { TOAN_12_KNTT } from './testing/exam-fixtures';

const exam = () => useExamStore.getState();
const CH1 = lessonsForSetup(TOAN_12_KNTT)[0].chapterTitle;
const flush = () => act(async () => {});
const button = (name: string) => screen.getByRole('button', { name });

let h: ReturnType<typeof examPageHarness>;
beforeEach(() => {
  resetExamStore();
  resetDirty();
  resetEditingCount();
  h = examPageHarness();
});
afterEach(() => cleanup());

/** A confirmed exam with every question written and saved, card III.2 open with `answer`. */
async function openCardWith(answer: string | null) {
  const user = userEvent.setup();
  h.show();
  await flush();
  await user.click(screen.getByRole('checkbox', { name: `Chọn ${CH1}` }));
  await user.click(button('Tự động phân bổ số câu'));
  await user.click(button('Tiếp: Bản đặc tả'));
  await user.click(button('Xác nhận ma trận'));
  await flush();
  for (let i = 0; i < h.gen.calls.length; i++) await act(async () => h.gen.calls[i].answer());
  await user.click(button('Lưu nháp'));
  await waitFor(() => expect(exam().dirty).toBe(false));
  const card = screen.getByRole('article', { name: 'Phần III – Câu 2' });
  await user.click(within(card).getByRole('button', { name: 'Sửa' }));
  await within(card).findByRole('textbox', { name: 'Đề' });
  if (answer !== null) {
    const box = within(card).getByRole('textbox', { name: 'Đáp số' });
    await user.clear(box);
    await user.type(box, answer);
  }
  const key = h.gen.calls.find((c) => c.request.slot.part === 'p3' && c.request.slot.number === 2)!
    .request.slot.key;
  return { user, card, key };
}

const storedCard = (key: string) => {
  const [draft] = JSON.parse(h.mem.data.get('examDrafts')!);
  return draft.questions[key];
};

describe('a question open in its editors', () => {
  it('counts as unsaved once changed, and a save takes it along', async () => {
    const { card, key } = await openCardWith('-2');
    expect(exam().dirty).toBe(false);
    expect(screen.getByText('Có thay đổi chưa lưu')).toBeTruthy();
    expect(anyDirty()).toBe(true);

    const ctrlS = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(ctrlS));
    await waitFor(() => expect(storedCard(key).content).toMatchObject({ answer: '-2' }));
    expect(storedCard(key).edited).toBe(true);
    await screen.findByText('Đã lưu nháp.');
    expect(within(card).queryByRole('textbox', { name: 'Đáp số' })).toBeNull();
    expect(anyDirty()).toBe(false);
    expect(useEditingCountStore.getState().count).toBe(0);
  });

  it.each([
    { way: '"Xem ma trận"', leave: () => fireEvent.click(button('Xem ma trận')) },
    { way: '"Sửa ma trận"', leave: () => fireEvent.click(button('Sửa ma trận')) },
  ])('keeps its change on the card when step 3 is left by $way', async ({ leave }) => {
    const { key } = await openCardWith('-2');
    act(() => leave());
    await flush();
    expect(screen.queryByRole('article', { name: 'Phần III – Câu 2' })).toBeNull();
    expect(exam().questions[key]).toMatchObject({ edited: true, content: { answer: '-2' } });
    expect(exam().dirty).toBe(true);
    expect(anyDirty()).toBe(true);
    expect(useEditingCountStore.getState().count).toBe(0);
  });

  it('without a change, leaves nothing behind when step 3 is left', async () => {
    const { key } = await openCardWith(null);
    expect(anyDirty()).toBe(false);
    act(() => void fireEvent.click(button('Xem ma trận')));
    await flush();
    expect(exam().questions[key].edited).toBe(false);
    expect(exam().dirty).toBe(false);
    expect(useEditingCountStore.getState().count).toBe(0);
  });
});
