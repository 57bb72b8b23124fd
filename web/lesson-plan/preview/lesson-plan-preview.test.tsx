import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEditingCountStore } from '../../richdoc/editing-count-store';
import { emptyLessonPlanConfig } from '../config';
import { freshLessonPlanState, type LessonPlanState } from '../lesson-plan-store';
import { PROFILE } from '../testing/fixtures';
import { fullPlan } from '../testing/full-plan';
import { warmFormulaDrawing } from '../../richdoc/testing/warm-drawing';
import {
  LessonPlanPreview,
  type LessonPlanPreviewCallbacks,
  type LessonPlanPreviewState,
} from './lesson-plan-preview';

afterEach(cleanup);

let plan: LessonPlanState;
beforeAll(async () => {
  plan = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội' });
  await warmFormulaDrawing();
});

function callbacks(): LessonPlanPreviewCallbacks {
  return {
    onRegenerate: vi.fn(),
    onRetry: vi.fn(),
    onRetryOverview: vi.fn(),
    onEditActivity: vi.fn(),
    onEditOverview: vi.fn(),
  };
}

function show(state: Partial<LessonPlanPreviewState> = {}, cb = callbacks()) {
  const view = render(
    <LessonPlanPreview
      state={{
        request: plan.request,
        overview: plan.overview,
        activities: plan.activities,
        busy: false,
        ...state,
      }}
      callbacks={cb}
    />,
  );
  return { view, cb };
}

const sheet = () => screen.getByRole('article', { name: 'Bản xem trước giáo án' });
const section = (name: string) => within(screen.getByRole('region', { name }));

describe('the A4 sheet', () => {
  it('without a request holds only the hint', () => {
    const fresh = freshLessonPlanState(emptyLessonPlanConfig());
    show({ request: null, overview: fresh.overview, activities: fresh.activities });
    expect(sheet()).toHaveClass('kx-a4', 'kx-a4-empty');
    expect(sheet()).toHaveTextContent(
      /^Chọn bài ở cột bên trái rồi bấm Khởi tạo Kế hoạch bài dạy để xem trước\.$/,
    );
  });

  it('prints the official header, the teacher line and the title block', () => {
    show();
    const header = screen.getByRole('banner', { name: 'Đầu trang giáo án' });
    const agency = header.querySelector('.kx-a4-agency')!;
    const lines = [...agency.querySelectorAll('p')];
    expect(lines.map((p) => [p.textContent, p.className])).toEqual([
      ['Sở GD&ĐT Hà Nội', 'kx-a4-caps'],
      ['Trường THPT Chu Văn An', 'kx-a4-caps kx-a4-bold'],
      ['Tổ Toán – Tin', 'kx-a4-caps kx-a4-bold'],
    ]);
    expect(header.querySelector('.kx-a4-nation')).toHaveTextContent(
      'Cộng hòa xã hội chủ nghĩa Việt NamĐộc lập - Tự do - Hạnh phúcHà Nội, ngày 20 tháng 11 năm 2026',
    );
    expect(header.querySelector('.kx-a4-date')).toHaveTextContent(
      'Hà Nội, ngày 20 tháng 11 năm 2026',
    );
    expect(sheet().querySelector('.kx-a4-teacher')).toHaveTextContent(
      'Họ và tên giáo viên: Nguyễn Thị LanTổ bộ môn: Tổ Toán – Tin',
    );
    expect(screen.getByRole('heading', { name: 'Kế hoạch bài dạy' })).toBeInTheDocument();
    expect(sheet().querySelector('.kx-a4-title')).toHaveTextContent(
      'Bài 1. Tính đơn điệu và cực trị của hàm số',
    );
  });

  it('with two agency lines both are bold; without a place there is no date line', () => {
    const request = {
      ...plan.request!,
      profile: { ...plan.request!.profile, educationDept: '', place: '' },
    };
    show({ request });
    const lines = [...document.querySelectorAll('.kx-a4-agency p')].map((p) => p.className);
    expect(lines).toEqual(['kx-a4-caps kx-a4-bold', 'kx-a4-caps kx-a4-bold']);
    expect(document.querySelector('.kx-a4-date')).toBeNull();
  });

  it('section I lists the outcomes, the overview fields and the digital competencies; II the tools', () => {
    show();
    const one = section('I. Mục tiêu');
    expect(one.getByRole('heading', { name: 'I. MỤC TIÊU' })).toHaveClass('kx-h2');
    expect(one.getAllByRole('listitem').length).toBeGreaterThan(2);
    expect(
      within(one.getByRole('list', { name: 'Về kiến thức' }))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(plan.request!.yccd.map((o) => o.text));
    expect(one.getByRole('heading', { name: '2. Về năng lực' })).toHaveClass('kx-h3');
    expect(one.getByRole('heading', { name: '3. Về phẩm chất' })).toBeInTheDocument();
    expect(
      within(one.getByRole('list', { name: 'Năng lực số' }))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['2.1 Tương tác số', '1.1 Tra cứu thông tin']);
    const two = section('II. Thiết bị dạy học và học liệu');
    expect(two.getByText('Công cụ số:')).toBeInTheDocument();
    expect(two.getByRole('list', { name: 'Công cụ số' })).toHaveTextContent('GeoGebra');
  });

  it('each activity has its fields and a step table of a head row and two rows per step', () => {
    show();
    const three = section('III. Tiến trình dạy học');
    const activities = three.getAllByRole('region');
    expect(activities.map((a) => a.getAttribute('aria-labelledby'))).toEqual([
      'activity-mo_dau',
      'activity-hinh_thanh',
      'activity-luyen_tap',
      'activity-van_dung',
    ]);
    const first = within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' }));
    expect(first.getByText('a) Mục tiêu').tagName).toBe('STRONG');
    const rows = first.getAllByRole('row');
    expect(rows).toHaveLength(9);
    expect(rows[0]).toHaveTextContent('Hoạt động của GV – HSDự kiến sản phẩm');
    expect(rows[1]).toHaveClass('kx-step-row');
    expect(within(rows[1]).getByRole('rowheader')).toHaveTextContent(
      'Bước 1: Chuyển giao nhiệm vụ',
    );
    expect(rows[8].querySelectorAll('td')).toHaveLength(2);
    // The formulas of the demo plan are drawn.
    expect(document.querySelector('.kx-math .katex')).not.toBeNull();
  });

  it('a step whose key the frame does not know shows the key in its band row', () => {
    const content = plan.activities.mo_dau.content!;
    const steps = [{ ...content.steps[0], key: 'tu_hoc' }];
    show({
      activities: {
        ...plan.activities,
        mo_dau: { ...plan.activities.mo_dau, content: { ...content, steps } },
      },
    });
    const first = within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' }));
    expect(first.getByRole('rowheader')).toHaveTextContent(/^tu_hoc$/);
  });
});

describe('parts being written or failed', () => {
  it('a failed overview: section I keeps the outcomes and shows the alert, without the digital list; II only the alert', async () => {
    const user = userEvent.setup();
    const { cb } = show({
      overview: { status: 'error', content: null, errorCode: 'QUOTA_EXCEEDED' },
    });
    const one = section('I. Mục tiêu');
    expect(one.getByRole('list', { name: 'Về kiến thức' })).toBeInTheDocument();
    expect(one.getByRole('alert')).toHaveTextContent(
      'Đã hết lượt soạn hôm nay. Lượt mới có lúc 0 giờ.',
    );
    expect(one.queryByRole('list', { name: 'Năng lực số' })).toBeNull();
    expect(one.queryByRole('heading', { name: '2. Về năng lực' })).toBeNull();
    const two = section('II. Thiết bị dạy học và học liệu');
    expect(two.getByRole('alert')).toBeInTheDocument();
    expect(two.queryByText('Công cụ số:')).toBeNull();
    await user.click(within(two.getByRole('alert')).getByRole('button', { name: 'Thử lại' }));
    expect(cb.onRetryOverview).toHaveBeenCalledTimes(1);
  });

  it('an interrupted part shows its fallback sentence; "Thử lại" waits while a part is written', async () => {
    const user = userEvent.setup();
    const activities = {
      ...plan.activities,
      hinh_thanh: { ...plan.activities.hinh_thanh, status: 'error' as const },
      luyen_tap: { ...plan.activities.luyen_tap, status: 'loading' as const },
    };
    const { cb, view } = show({ activities, busy: true });
    const second = screen.getByRole('region', { name: 'Hoạt động 2: Hình thành kiến thức mới' });
    expect(within(second).getByRole('alert')).toHaveTextContent('Không soạn được hoạt động này.');
    expect(within(second).getByRole('button', { name: 'Thử lại' })).toBeDisabled();
    // Its earlier content is not shown.
    expect(within(second).queryByRole('table')).toBeNull();
    const third = screen.getByRole('region', { name: 'Hoạt động 3: Luyện tập' });
    expect(third).toHaveAttribute('aria-busy', 'true');
    expect(third).toHaveTextContent(/^Hoạt động 3: Luyện tậpĐang soạn…$/);
    expect(third.querySelector('.kx-a4-generating')).toHaveClass('kx-no-print');
    // Edit and regenerate of done activities wait too.
    const first = screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' });
    expect(within(first).getByRole('button', { name: 'Sửa trực tiếp' })).toBeDisabled();
    expect(
      within(first).getByRole('button', { name: 'Tạo lại riêng hoạt động này' }),
    ).toBeDisabled();

    view.rerender(
      <LessonPlanPreview
        state={{
          request: plan.request,
          overview: plan.overview,
          activities: { ...activities, luyen_tap: plan.activities.luyen_tap },
          busy: false,
        }}
        callbacks={cb}
      />,
    );
    await user.click(within(second).getByRole('button', { name: 'Thử lại' }));
    expect(cb.onRetry).toHaveBeenCalledWith('hinh_thanh');
    await user.click(
      within(screen.getByRole('region', { name: 'Hoạt động 4: Vận dụng' })).getByRole('button', {
        name: 'Tạo lại riêng hoạt động này',
      }),
    );
    expect(cb.onRegenerate).toHaveBeenCalledWith('van_dung');
  });

  it('the overview being written shows placeholders and none of its sub-headings', () => {
    show({ overview: { status: 'loading', content: null } });
    expect(screen.queryByRole('heading', { name: '3. Về phẩm chất' })).toBeNull();
    expect(document.querySelectorAll('.kx-a4-generating')).toHaveLength(2);
    expect(document.querySelector('.kx-a4-generating > div')).toHaveAttribute(
      'aria-hidden',
      'true',
    );
  });
});

describe('editing in place', () => {
  it(
    'an activity opens editors on all its fields; Xong hands the whole activity over; its buttons wait meanwhile',
    { timeout: 30_000 },
    async () => {
      const user = userEvent.setup();
      const { cb } = show();
      const first = within(screen.getByRole('region', { name: 'Hoạt động 1: Mở đầu' }));
      await user.click(first.getByRole('button', { name: 'Sửa trực tiếp' }));
      expect(useEditingCountStore.getState().count).toBe(1);
      // The first field's editor comes with the click, the others one by one after it.
      await waitFor(() => expect(first.getAllByRole('textbox')).toHaveLength(11), {
        timeout: 20_000,
      });
      const boxes = first.getAllByRole('textbox');
      expect(boxes.map((b) => b.getAttribute('aria-label'))).toEqual([
        'a) Mục tiêu',
        'b) Nội dung',
        'c) Sản phẩm',
        ...[
          'Bước 1: Chuyển giao nhiệm vụ',
          'Bước 2: Thực hiện nhiệm vụ',
          'Bước 3: Báo cáo, thảo luận',
          'Bước 4: Kết luận, nhận định',
        ].flatMap((s) => [`${s} – Hoạt động của GV – HS`, `${s} – Dự kiến sản phẩm`]),
      ]);
      expect(first.getByRole('button', { name: 'Tạo lại riêng hoạt động này' })).toBeDisabled();
      expect(first.getByRole('button', { name: 'Sửa trực tiếp' })).toBeDisabled();
      await user.click(first.getByRole('button', { name: 'Xong' }));
      expect(cb.onEditActivity).toHaveBeenCalledTimes(1);
      const [key, content] = (cb.onEditActivity as ReturnType<typeof vi.fn>).mock.calls[0];
      expect(key).toBe('mo_dau');
      expect(content.steps.map((s: { key: string }) => s.key)).toEqual(
        plan.activities.mo_dau.content!.steps.map((s) => s.key),
      );
      expect(useEditingCountStore.getState().count).toBe(0);
    },
  );

  it(
    'an overview block edits its own fields only, and "Hủy sửa" hands nothing over',
    { timeout: 30_000 },
    async () => {
      const user = userEvent.setup();
      const { cb } = show();
      const two = section('II. Thiết bị dạy học và học liệu');
      await user.click(two.getByRole('button', { name: 'Sửa trực tiếp' }));
      const [box] = await two.findAllByRole('textbox', {}, { timeout: 20_000 });
      expect(box).toHaveAccessibleName('Thiết bị dạy học và học liệu');
      expect(section('I. Mục tiêu').queryByRole('textbox')).toBeNull();
      await user.click(two.getByRole('button', { name: 'Hủy sửa' }));
      expect(cb.onEditOverview).not.toHaveBeenCalled();
      await user.click(two.getByRole('button', { name: 'Sửa trực tiếp' }));
      await two.findAllByRole('textbox', {}, { timeout: 20_000 });
      await user.click(two.getByRole('button', { name: 'Xong' }));
      expect(cb.onEditOverview).toHaveBeenCalledWith({
        equipment: expect.objectContaining({ type: 'doc' }),
      });
    },
  );

  it('a block whose content goes away while editing ends its edit', async () => {
    const { view, cb } = show();
    const user = userEvent.setup();
    await user.click(
      section('II. Thiết bị dạy học và học liệu').getByRole('button', { name: 'Sửa trực tiếp' }),
    );
    expect(useEditingCountStore.getState().count).toBe(1);
    view.rerender(
      <LessonPlanPreview
        state={{ ...plan, overview: { status: 'loading', content: null }, busy: true }}
        callbacks={cb}
      />,
    );
    await act(async () => {});
    expect(useEditingCountStore.getState().count).toBe(0);
  });
});
