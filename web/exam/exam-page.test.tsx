import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { reset as resetDirty } from '../core/unsaved/dirty-sources';
import { resetEditingCount } from '../richdoc/editing-count-store';
import { resetExamStore, useExamStore } from './exam-store';
import { lessonsForSetup } from './matrix';
import { examPageHarness } from './testing/exam-page-harness';
import { TOAN_12_KNTT } from './testing/exam-fixtures';

const exam = () => useExamStore.getState();
const LESSONS = lessonsForSetup(TOAN_12_KNTT);
const B1 = LESSONS[0].title; // Biết and Hiểu open
const B3 = LESSONS[2].title; // Biết only
const CH1 = LESSONS[0].chapterTitle;
const flush = () => act(async () => {});

let h: ReturnType<typeof examPageHarness>;
beforeEach(() => {
  resetExamStore();
  resetDirty();
  resetEditingCount();
  h = examPageHarness();
});
afterEach(() => cleanup());

const footer = () => screen.getByRole('status', { name: 'Kiểm tra ma trận' });
const button = (name: string | RegExp) => screen.getByRole('button', { name });

async function newExam() {
  const user = userEvent.setup();
  h.show();
  await flush();
  return user;
}

/** Chapter I ticked and allocated: a valid matrix of 22 questions. */
async function allocatedExam() {
  const user = await newExam();
  await user.click(screen.getByRole('checkbox', { name: `Chọn ${CH1}` }));
  await user.click(button('Tự động phân bổ số câu'));
  return user;
}

/** Answers every call so far and those it leads to, in order. */
async function answerAll() {
  for (let i = 0; i < h.gen.calls.length; i++) await act(async () => h.gen.calls[i].answer());
}

async function confirmedExam() {
  const user = await allocatedExam();
  await user.click(button('Tiếp: Bản đặc tả'));
  await user.click(button('Xác nhận ma trận'));
  await flush();
  return user;
}

describe('the frame and the matrix step', () => {
  it('starts from the profile with nothing in scope, and announces the current step', async () => {
    await newExam();
    expect(screen.getByRole('heading', { name: 'Ma trận & đề kiểm tra' })).toBeTruthy();
    const steps = within(screen.getByRole('list', { name: 'Các bước' })).getAllByRole('listitem');
    expect(steps.map((s) => s.getAttribute('aria-current'))).toEqual(['step', null, null]);
    expect(steps[0].textContent).toBe('1Ma trận');

    expect(screen.getByLabelText('Lớp')).toHaveValue('12');
    expect(screen.getByLabelText('Môn học')).toHaveValue('Toán');
    expect(screen.getByLabelText('Môn học')).toHaveAttribute(
      'title',
      'Môn học lấy từ hồ sơ giáo viên',
    );
    expect(screen.queryAllByRole('checkbox', { checked: true })).toHaveLength(0);
    expect(footer().textContent).toContain('Chọn ít nhất một bài trong phạm vi kiểm tra.');
    expect(button('Tự động phân bổ số câu')).toBeDisabled();
    expect(button('Tiếp: Bản đặc tả')).toBeDisabled();
    expect(button('Tiếp: Bản đặc tả')).toHaveAccessibleDescription(
      'Chọn ít nhất một bài trong phạm vi kiểm tra.',
    );
    expect(button('Lưu nháp')).toBeDisabled();
    expect(screen.getByText('1,00 đ/câu · = 16 ý')).toBeTruthy();
  });

  it('shows the structure messages under their fields and blocks the way on', async () => {
    const user = await newExam();
    const points = screen.getByLabelText('Điểm Phần I');
    await user.clear(points);
    await user.type(points, '4,5');
    expect(points).toHaveAttribute('aria-invalid', 'true');
    expect(points).toHaveAccessibleDescription('Điểm mỗi câu phải là bội của 0,05 (hiện 0,38).');
    expect(screen.getByText('Tổng điểm các phần phải bằng 10.')).toBeTruthy();
    expect(footer().textContent).toBe('Cấu trúc đề hoặc tỉ lệ chưa hợp lệ — sửa ở phần trên.');

    const ratio = screen.getByLabelText('Tỉ lệ Hiểu (%)');
    await user.clear(ratio);
    await user.type(ratio, '20');
    for (const l of ['Biết', 'Hiểu', 'Vận dụng']) {
      expect(screen.getByLabelText(`Tỉ lệ ${l} (%)`)).toHaveAccessibleDescription(
        'Tỉ lệ ba mức phải cộng lại bằng 100%.',
      );
    }
    await user.click(button('Mẫu Lý/Hóa/Sinh (18–4–6)'));
    expect(points).toHaveValue('4,5');
    expect(points).not.toHaveAttribute('aria-invalid');
  });

  it('labels every stepper, shows closed levels as "–", and reports counts beyond the structure', async () => {
    const user = await allocatedExam();
    expect(footer().textContent).toBe(
      'Phần I 12/12 câu · Phần II 16/16 ý · Phần III 6/6 câu · Tổng 10,00/10 · Biết 37,5% · Hiểu 35,0% · Vận dụng 27,5%Ma trận hợp lệ.',
    );
    const cell = screen.getByRole('group', { name: `${B1} – Phần I – Biết` });
    expect(within(cell).getByRole('button', { name: `Tăng ${B1} – Phần I – Biết` })).toBeTruthy();
    expect(within(cell).getByRole('button', { name: `Giảm ${B1} – Phần I – Biết` })).toBeTruthy();
    // Bài 3 has outcomes at Biết only: its other levels cannot take questions.
    expect(screen.queryByRole('group', { name: `${B3} – Phần I – Hiểu` })).toBeNull();
    const row = screen.getByRole('row', { name: new RegExp(`^Chọn ${B3}`) });
    expect(within(row).getAllByTitle('Bài này chưa có YCCĐ mức Hiểu')[0].textContent).toBe('–');

    await user.click(within(cell).getByRole('button', { name: /^Tăng/ }));
    expect(footer().textContent).toContain('Phần I: 13/12 câu.');
    expect(button('Tiếp: Bản đặc tả')).toHaveAccessibleDescription('Phần I: 13/12 câu.');
    // Every stepper of the scope is a stop of the Tab order.
    const plus = screen.getAllByRole('button', { name: /^Tăng / });
    expect(plus.length).toBe(screen.getAllByRole('group', { name: / – Phần I+ – / }).length);
    expect(plus.every((b) => !b.hasAttribute('disabled') && b.tabIndex === 0)).toBe(true);
  });

  it('asks before a lesson or chapter with counts leaves the scope; a chapter shows its mixed state', async () => {
    const user = await allocatedExam();
    const lessonBox = screen.getByRole('checkbox', { name: `Chọn ${B1}` });
    await user.click(lessonBox);
    const ask = screen.getByRole('alertdialog', { name: `Xóa số câu của ${B1}?` });
    await user.click(within(ask).getByRole('button', { name: 'Hủy' }));
    expect(lessonBox).toBeChecked();
    await user.click(lessonBox);
    await user.click(button('Xóa'));
    expect(lessonBox).not.toBeChecked();
    expect(exam().cells[LESSONS[0].id]).toBeUndefined();
    const chapterBox = screen.getByRole<HTMLInputElement>('checkbox', { name: `Chọn ${CH1}` });
    expect(chapterBox.indeterminate).toBe(true);

    // Ticking the chapter adds the missing lesson and leaves the others' counts alone.
    const before = exam().cells[LESSONS[1].id];
    await user.click(chapterBox);
    expect(chapterBox).toBeChecked();
    expect(chapterBox.indeterminate).toBe(false);
    expect(exam().cells[LESSONS[1].id]).toBe(before);
    await user.click(chapterBox);
    await user.click(
      within(screen.getByRole('alertdialog', { name: `Xóa số câu của ${CH1}?` })).getByRole(
        'button',
        { name: 'Xóa' },
      ),
    );
    expect(exam().selected).toEqual([]);

    // Without counts a lesson leaves at once.
    await user.click(screen.getByRole('checkbox', { name: `Chọn ${B3}` }));
    await user.click(screen.getByRole('checkbox', { name: `Chọn ${B3}` }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(exam().selected).toEqual([]);
  });

  it('asks before a new grade or series empties a matrix with counts', async () => {
    const user = await allocatedExam();
    await user.selectOptions(screen.getByLabelText('Lớp'), '11');
    await user.click(
      within(
        screen.getByRole('alertdialog', { name: 'Đổi lớp/bộ sách sẽ xóa ma trận?' }),
      ).getByRole('button', { name: 'Hủy' }),
    );
    expect(screen.getByLabelText('Lớp')).toHaveValue('12');
    expect(exam().selected).toHaveLength(5);

    await user.selectOptions(screen.getByLabelText('Lớp'), '11');
    await user.click(button('Đổi và xóa'));
    expect(screen.getByLabelText('Lớp')).toHaveValue('11');
    expect(exam().selected).toEqual([]);
    expect(screen.getByText('Chưa có dữ liệu cho môn/lớp này.')).toBeTruthy();

    // A scope without counts changes at once, and is emptied all the same.
    await user.selectOptions(screen.getByLabelText('Lớp'), '12');
    await user.click(screen.getByRole('checkbox', { name: `Chọn ${B3}` }));
    await user.selectOptions(screen.getByLabelText('Bộ sách'), 'CD');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(exam().selected).toEqual([]);
  });

  it('offers the matrix export with a valid matrix and blocks the paper until confirmation', async () => {
    const user = await newExam();
    const matrix = button('Xuất & Mở trong Word (.docx)');
    expect(matrix).toBeDisabled();
    expect(matrix).toHaveAccessibleDescription('Ma trận chưa hợp lệ — xem thanh kiểm tra.');
    expect(matrix).toHaveAttribute('title', 'Ma trận chưa hợp lệ — xem thanh kiểm tra.');
    await user.click(screen.getByRole('checkbox', { name: `Chọn ${CH1}` }));
    await user.click(button('Tự động phân bổ số câu'));
    expect(matrix).toBeEnabled();
    expect(matrix).toHaveAttribute('title', 'Xuất ma trận + bản đặc tả ra Word rồi mở bằng Word');
    for (const name of ['Xuất đề (.docx)', 'Xuất đáp án (.docx)']) {
      expect(button(name)).toBeDisabled();
      expect(button(name)).toHaveAccessibleDescription('Xác nhận ma trận để soạn đề.');
    }
    expect(screen.getByText('Có thay đổi chưa lưu')).toHaveAttribute('aria-live', 'polite');
  });
});

describe('saving', () => {
  it('shows "Đã lưu nháp." after a save, and a failed confirming save on step 2 with its message', async () => {
    const user = await allocatedExam();
    await user.click(button('Lưu nháp'));
    await flush();
    expect(screen.getByText('Đã lưu nháp.')).toBeTruthy();
    expect(button('Lưu nháp')).toHaveAttribute('title', 'Lưu nháp (Ctrl+S)');

    h.mem.fail(new Error('đĩa đầy'));
    await user.click(button('Tiếp: Bản đặc tả'));
    await user.click(button('Xác nhận ma trận'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe(
      'Không lưu được đề kiểm tra. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    );
    expect(screen.getByRole('listitem', { current: 'step' })).toHaveTextContent(/Bản đặc tả$/);
    expect(button('Xác nhận ma trận')).toBeEnabled();
    expect(exam().locked).toBe(false);
    expect(screen.getByText('Có thay đổi chưa lưu')).toBeTruthy();
  });
});

describe('Ctrl+S', () => {
  it('hands the draft to the storage before the page redraws for the save', async () => {
    await allocatedExam();
    // The first storage call of a save reads the list it writes into.
    let redrawnFirst: boolean | undefined;
    const read = h.mem.storage.get;
    h.mem.storage.get = (key) => {
      redrawnFirst ??= button('Lưu nháp').hasAttribute('aria-busy');
      return read(key);
    };
    // Outside act, React redraws when the page would, not when the test's scope ends.
    const scope = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    scope.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true }));
      await waitFor(() => expect(screen.getByText('Đã lưu nháp.')).toBeTruthy());
    } finally {
      scope.IS_REACT_ACT_ENVIRONMENT = true;
    }
    expect(redrawnFirst).toBe(false);
    expect(h.mem.data.has('examDrafts')).toBe(true);
  });
});

describe('opening a draft', () => {
  it('shows "Đang mở đề kiểm tra…" while reading, then the notice of lessons that are gone', async () => {
    const empty = {
      p1: { biet: 0, hieu: 0, van_dung: 0 },
      p2: { biet: 0, hieu: 0, van_dung: 0 },
      p3: { biet: 0, hieu: 0, van_dung: 0 },
    };
    const draft = {
      id: 'd1',
      title: 'Ma trận Giữa kỳ I – Toán 12',
      createdAt: '2026-02-01T00:00:00.000Z',
      updatedAt: '2026-02-01T00:00:00.000Z',
      setup: TOAN_12_KNTT,
      structureInput: exam().structureInput,
      ratioInput: exam().ratioInput,
      selected: [LESSONS[0].id, 'bai-da-bo'],
      cells: { [LESSONS[0].id]: empty, 'bai-da-bo': empty },
      step: 1,
      locked: false,
      questions: {},
    };
    h.mem.data.set('examDrafts', JSON.stringify([draft]));
    h.show('/de-kiem-tra/d1');
    expect(screen.getByText('Đang mở đề kiểm tra…')).toHaveAttribute('aria-busy', 'true');
    expect(screen.queryByRole('heading', { name: 'Ma trận & đề kiểm tra' })).toBeNull();
    await screen.findByText('Một số bài không còn trong dữ liệu đã bị bỏ.');
    expect(screen.getByRole('checkbox', { name: `Chọn ${B1}` })).toBeChecked();
    expect(exam().selected).toEqual([LESSONS[0].id]);
    expect(screen.queryByText('Có thay đổi chưa lưu')).toBeNull();
  });
});

describe('a damaged draft', () => {
  it.each([
    [{ examType: 'giua-ky-3', duration: 50 }, 'giua-ky-3', '50 phút'],
    [{ examType: 'cuoi-ky-2', duration: 0 }, 'Cuối kỳ II', '0 phút'],
    [{ examType: '', duration: 90 }, '', '90 phút'],
  ])('shows its exam type and duration as stored: %j', async (stored, type, duration) => {
    const draft = {
      id: 'd3',
      title: 'Ma trận giua-ky-3 – Toán 12',
      createdAt: '2026-02-01T00:00:00.000Z',
      updatedAt: '2026-02-01T00:00:00.000Z',
      setup: { ...TOAN_12_KNTT, ...stored },
      structureInput: exam().structureInput,
      ratioInput: exam().ratioInput,
      selected: [],
      cells: {},
      step: 1,
      locked: false,
      questions: {},
    };
    h.mem.data.set('examDrafts', JSON.stringify([draft]));
    h.show('/de-kiem-tra/d3');
    await screen.findByRole('heading', { name: 'Ma trận & đề kiểm tra' });
    expect(screen.getByLabelText('Loại bài kiểm tra')).toHaveDisplayValue(type);
    expect(screen.getByLabelText('Thời gian')).toHaveDisplayValue(duration);
    expect(exam().setup).toMatchObject(stored);
  });
});

describe('a draft reopened on the đặc tả with a matrix that no longer holds', () => {
  const counts = (p1: number, p2: number, p3: number) => ({
    p1: { biet: p1, hieu: 0, van_dung: 0 },
    p2: { biet: p2, hieu: 0, van_dung: 0 },
    p3: { biet: p3, hieu: 0, van_dung: 0 },
  });
  const structure = (p1Points: string) => ({
    p1: { questions: '12', points: p1Points },
    p2: { questions: '4', points: '4' },
    p3: { questions: '6', points: '3' },
  });

  it.each([
    ['lessons that left the catalogue', structure('3'), 'Phần III: 0/6 câu.'],
    [
      'a damaged structure',
      structure('ba'),
      'Cấu trúc đề hoặc tỉ lệ chưa hợp lệ — quay lại ma trận để sửa.',
    ],
  ])('cannot be confirmed: %s', async (_, structureInput, why) => {
    const draft = {
      id: 'd2',
      title: 'Ma trận Giữa kỳ I – Toán 12',
      createdAt: '2026-02-01T00:00:00.000Z',
      updatedAt: '2026-02-01T00:00:00.000Z',
      setup: TOAN_12_KNTT,
      structureInput,
      ratioInput: { biet: '40', hieu: '30', van_dung: '30' },
      selected: [LESSONS[0].id, 'bai-da-bo'],
      cells: { [LESSONS[0].id]: counts(12, 16, 0), 'bai-da-bo': counts(0, 0, 6) },
      step: 2,
      locked: false,
      questions: {},
    };
    h.mem.data.set('examDrafts', JSON.stringify([draft]));
    const user = userEvent.setup();
    h.show('/de-kiem-tra/d2');
    await screen.findByRole('table', { name: 'Bản đặc tả đề kiểm tra' });
    const confirm = button('Xác nhận ma trận');
    expect(confirm).toBeDisabled();
    expect(confirm).toHaveAccessibleDescription(why);
    expect(screen.getByText(why)).toBeTruthy();
    await user.click(confirm);
    await flush();
    expect(exam()).toMatchObject({ locked: false, step: 2 });
    expect(JSON.parse(h.mem.data.get('examDrafts') as string)[0].locked).toBe(false);
    expect(h.gen.calls).toHaveLength(0);

    await user.click(button('Quay lại ma trận'));
    expect(footer()).toBeTruthy();
  });
});

describe('the đặc tả and question steps', () => {
  it('numbers the đặc tả rows by lesson, confirms, and writes at most three questions at a time', async () => {
    const user = await allocatedExam();
    await user.click(button('Tiếp: Bản đặc tả'));
    const table = screen.getByRole('table', { name: 'Bản đặc tả đề kiểm tra' });
    const rows = within(table).getAllByRole('row').slice(1);
    // Bài 1 has questions at Biết and Hiểu: two rows with the same number.
    expect(rows.slice(0, 3).map((r) => within(r).getAllByRole('cell')[0].textContent)).toEqual([
      '1',
      '1',
      '2',
    ]);
    expect(within(rows[0]).getByText('Nhận biết được').tagName).toBe('STRONG');

    await user.click(button('Xác nhận ma trận'));
    await flush();
    expect(exam().locked).toBe(true);
    expect(screen.getByRole('listitem', { current: 'step' })).toHaveTextContent(/^—3Soạn đề$/);
    expect(screen.getByRole('status', { name: 'Tiến độ soạn đề' }).textContent).toBe(
      'Đang soạn 0/22 câu',
    );
    expect(h.gen.open()).toHaveLength(3);
    expect(screen.getAllByLabelText('Đang soạn câu')).toHaveLength(22);
    for (const name of ['Xuất đề (.docx)', 'Xuất đáp án (.docx)']) {
      expect(button(name)).toHaveAccessibleDescription('Chờ soạn xong các câu.');
    }

    for (let answered = 0; answered < 22; answered++) {
      expect(h.gen.calls.length - answered).toBeLessThanOrEqual(3);
      await act(async () => h.gen.calls[answered].answer());
    }
    expect(h.gen.calls).toHaveLength(22);
    expect(screen.queryByRole('status', { name: 'Tiến độ soạn đề' })).toBeNull();
    expect(screen.getByText('22 câu theo ma trận đã xác nhận.')).toHaveAttribute('role', 'status');
    expect(button('Xuất đề (.docx)')).toBeEnabled();
    const first = screen.getByRole('article', { name: 'Phần I – Câu 1' });
    expect(within(first).getByText('Đáp án:').textContent).toBe('Đáp án: A');
    const tf = screen.getByRole('article', { name: 'Phần II – Câu 1' });
    expect(within(tf).getByText(/^Đáp án:/).textContent).toBe(
      'Đáp án: a) Đúng · b) Đúng · c) Sai · d) Đúng',
    );
    expect(screen.getByRole('region', { name: 'Phần III – Trả lời ngắn' })).toBeTruthy();
  });

  it('exports the matrix, the paper and the answer key through the file export, one result line at a time', async () => {
    const user = await confirmedExam();
    await answerAll();
    await user.click(button('Xuất & Mở trong Word (.docx)'));
    expect(await screen.findByText('Đã xuất MaTran_GiuaKyI_Toan12.docx.')).toHaveAttribute(
      'role',
      'status',
    );
    await user.click(button('Xuất đề (.docx)'));
    // The builds convert the questions' formulas while the page draws them, turn by turn.
    await screen.findByText('Đã xuất De_GiuaKyI_Toan12.docx.', {}, { timeout: 30_000 });
    expect(screen.queryByText(/MaTran_/)).toBeNull();
    await user.click(button('Xuất đáp án (.docx)'));
    await screen.findByText('Đã xuất DapAn_GiuaKyI_Toan12.docx.', {}, { timeout: 30_000 });
    expect(h.saved.map((s) => s.fileName)).toEqual([
      'MaTran_GiuaKyI_Toan12.docx',
      'De_GiuaKyI_Toan12.docx',
      'DapAn_GiuaKyI_Toan12.docx',
    ]);
    // Real .docx packages: a zip archive each.
    for (const { bytes } of h.saved) expect([...bytes.slice(0, 2)]).toEqual([0x50, 0x4b]);
    expect(h.log.lines.filter((l) => l.msg === 'docx-exported')).toHaveLength(3);
  }, 90_000);

  it('shows a failure on its card with only "Thử lại", and keeps an earlier question when a regeneration fails', async () => {
    const user = await confirmedExam();
    await act(async () => h.gen.open()[0].fail(new Error('x')));
    const card = screen.getByRole('article', { name: 'Phần I – Câu 1' });
    expect(within(card).getByText('Chưa soạn được câu này.')).toBeTruthy();
    expect(
      within(card)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Thử lại']);
    await user.click(within(card).getByRole('button', { name: 'Thử lại' }));
    const retry = [...h.gen.calls]
      .reverse()
      .find((c) => c.request.slot.number === 1 && c.request.slot.part === 'p1');
    expect(retry?.variant).toBe(0);
    await act(async () => retry!.answer());
    expect(within(card).getByRole('button', { name: 'Sửa' })).toBeEnabled();

    await user.click(within(card).getByRole('button', { name: 'Sinh lại' }));
    expect(within(card).getByRole('button', { name: 'Sinh lại' })).toHaveAttribute(
      'aria-busy',
      'true',
    );
    expect(within(card).getByRole('button', { name: 'Sửa' })).toBeDisabled();
    const regen = h.gen.calls.find((c) => c.variant === 1)!;
    await act(async () => regen.fail(new Error('y')));
    expect(
      within(card).getByText('Sinh lại không thành công — nội dung cũ được giữ, bấm Thử lại.'),
    ).toBeTruthy();
    expect(within(card).getByText('Đáp án:')).toBeTruthy();
  });

  it('edits a short answer in place, marks the card edited and blocks the paper on a bad answer', async () => {
    const user = await confirmedExam();
    await answerAll();
    const card = screen.getByRole('article', { name: 'Phần III – Câu 2' });
    await user.click(within(card).getByRole('button', { name: 'Sửa' }));
    expect(await within(card).findByRole('textbox', { name: 'Đề' })).toBeTruthy();
    expect(button('Xuất đề (.docx)')).toHaveAccessibleDescription(
      'Bấm Xong để lưu câu đang sửa trước khi xuất.',
    );
    // The runner waits for open editors, so the matrix export says so too.
    expect(button('Xuất & Mở trong Word (.docx)')).toHaveAccessibleDescription(
      'Bấm Xong để lưu câu đang sửa trước khi xuất.',
    );
    const answer = within(card).getByRole('textbox', { name: 'Đáp số' });
    expect(answer).toHaveAttribute('maxlength', '8');
    await user.clear(answer);
    await user.type(answer, '1.5');
    expect(answer).toHaveAccessibleDescription(
      'Đáp số chỉ gồm chữ số, dấu - và dấu phẩy, tối đa 4 ký tự.',
    );
    await user.click(within(card).getByRole('button', { name: 'Xong' }));
    expect(within(card).getByText('Đáp số:').textContent).toBe('Đáp số: 1.5');
    expect(within(card).getByText('Đã sửa')).toBeTruthy();
    expect(
      within(card).getByText('Đáp số chỉ gồm chữ số, dấu - và dấu phẩy, tối đa 4 ký tự.'),
    ).toBeTruthy();
    const key = h.gen.calls.find(
      (c) => c.request.slot.part === 'p3' && c.request.slot.number === 2,
    )!.request.slot.key;
    expect(exam().questions[key]).toMatchObject({ edited: true, variant: 0 });
    expect(exam().questions[key].content).toMatchObject({ kind: 'short', answer: '1.5' });
    expect(button('Xuất đề (.docx)')).toHaveAccessibleDescription(
      'Đáp số Phần III câu 2 chưa đúng dạng.',
    );

    // An edited card asks before it is regenerated.
    await user.click(within(card).getByRole('button', { name: 'Sinh lại' }));
    const ask = screen.getByRole('alertdialog', { name: 'Sinh lại câu đã sửa?' });
    await user.click(within(ask).getByRole('button', { name: 'Sinh lại' }));
    expect(h.gen.calls).toHaveLength(23);
    expect(h.gen.calls[22]).toMatchObject({ variant: 1, request: { slot: { key } } });
  });

  it('asks before a new matrix drops written questions, and keeps the rest', async () => {
    const user = await confirmedExam();
    await answerAll();
    await user.click(button('Sửa ma trận'));
    expect(screen.getByRole('listitem', { current: 'step' })).toHaveTextContent(/^1Ma trận$/);
    // Two part I questions of Bài 1 at Biết go.
    const minus = button(`Giảm ${B1} – Phần I – Biết`);
    await user.click(minus);
    await user.click(minus);
    await user.click(button(`Tăng ${LESSONS[2].title} – Phần I – Biết`));
    await user.click(button(`Tăng ${LESSONS[2].title} – Phần I – Biết`));
    await user.click(button('Tiếp: Bản đặc tả'));
    await user.click(button('Xác nhận ma trận'));
    const ask = screen.getByRole('alertdialog', { name: 'Sẽ bỏ 2 câu đã soạn. Tiếp tục?' });
    await user.click(within(ask).getByRole('button', { name: 'Hủy' }));
    expect(exam().locked).toBe(false);
    expect(Object.keys(exam().questions)).toHaveLength(22);

    await user.click(button('Xác nhận ma trận'));
    await user.click(button('Bỏ và tiếp tục'));
    await flush();
    expect(exam().locked).toBe(true);
    expect(Object.keys(exam().questions)).toHaveLength(20);
    // Only the two new slots are written.
    expect(h.gen.calls).toHaveLength(24);
  });

  it('shows the confirmed matrix read-only until "Sửa ma trận"', async () => {
    const user = await confirmedExam();
    await user.click(button('Xem ma trận'));
    expect(screen.getByText('Ma trận đã xác nhận — chỉ xem.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Tăng / })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Tự động phân bổ số câu' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Mẫu Toán (12–4–6)' })).toBeNull();
    expect(screen.getByLabelText('Số câu Phần I')).toBeDisabled();
    expect(screen.getByRole('checkbox', { name: `Chọn ${B1}` })).toBeDisabled();
    expect(screen.getByLabelText('Loại bài kiểm tra')).toBeDisabled();
    await user.click(button('Tiếp: Bản đặc tả'));
    expect(screen.queryByRole('button', { name: 'Xác nhận ma trận' })).toBeNull();
    await user.click(button('Sửa ma trận'));
    expect(exam().locked).toBe(false);
    expect(screen.getAllByRole('button', { name: /^Tăng / }).length).toBeGreaterThan(0);
  });
});
