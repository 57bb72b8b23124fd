import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { defaultLessonPlanConfig, type LessonPlanConfig, type LessonPlanProfile } from './config';
import { LessonPlanConfigPanel } from './lesson-plan-config-panel';
import { PROFILE, readyConfig } from './testing/fixtures';

afterEach(cleanup);

let latest: LessonPlanConfig;

function Panel({
  profile = PROFILE,
  initial = defaultLessonPlanConfig(PROFILE),
  locked = false,
  busy = false,
  onGenerate = () => {},
  onRestart = () => {},
}: {
  profile?: LessonPlanProfile;
  initial?: LessonPlanConfig;
  locked?: boolean;
  busy?: boolean;
  onGenerate?: () => void;
  onRestart?: () => void;
}) {
  const [config, setConfig] = useState(initial);
  latest = config;
  return (
    <LessonPlanConfigPanel
      profile={profile}
      config={config}
      locked={locked}
      busy={busy}
      onChange={(patch) => setConfig((c) => ({ ...c, ...patch }))}
      onGenerate={onGenerate}
      onRestart={onRestart}
    />
  );
}

const generate = () => screen.getByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' });
const outcomes = () => within(screen.getByRole('group', { name: 'Yêu cầu cần đạt' }));

describe('choosing the lesson', () => {
  it('a lesson ticks its outcomes and fills its periods; a new grade, series or chapter clears them', async () => {
    const user = userEvent.setup();
    render(<Panel profile={{ ...PROFILE, grades: [11, 12] }} />);
    expect(screen.getByLabelText('Lớp')).toHaveValue('12');
    expect(screen.getByLabelText('Môn học')).toHaveValue('Toán');
    expect(screen.getByLabelText('Môn học')).toHaveAttribute('readonly');
    expect(screen.getByLabelText('Bài học')).toBeDisabled();
    expect(screen.getByText('Chọn bài học để xem yêu cầu cần đạt.')).toBeInTheDocument();
    expect(generate()).toBeDisabled();
    expect(generate()).toHaveAccessibleDescription('Chọn bài học để khởi tạo giáo án.');

    await user.selectOptions(screen.getByLabelText('Chương'), 'KNTT-T12-C1');
    await user.selectOptions(screen.getByLabelText('Bài học'), 'KNTT-T12-C1-B-1');
    expect(screen.getByLabelText('Số tiết')).toHaveValue('3');
    expect(
      outcomes()
        .getAllByRole('checkbox')
        .map((c) => (c as HTMLInputElement).checked),
    ).toEqual([true, true]);
    expect(screen.getByText('2 đã chọn')).toBeInTheDocument();
    expect(generate()).toBeEnabled();
    expect(screen.queryByText('Chọn bài học để khởi tạo giáo án.')).toBeNull();

    for (const change of [
      () => user.selectOptions(screen.getByLabelText('Lớp'), '11'),
      () => user.selectOptions(screen.getByLabelText('Bộ sách'), 'CD'),
      () => user.selectOptions(screen.getByLabelText('Chương'), 'KNTT-T12-C2'),
    ]) {
      await user.selectOptions(screen.getByLabelText('Lớp'), '12');
      await user.selectOptions(screen.getByLabelText('Bộ sách'), 'KNTT');
      await user.selectOptions(screen.getByLabelText('Chương'), 'KNTT-T12-C1');
      await user.selectOptions(screen.getByLabelText('Bài học'), 'KNTT-T12-C1-B-1');
      await user.clear(screen.getByLabelText('Số tiết'));
      await user.type(screen.getByLabelText('Số tiết'), '12');
      expect(screen.getByText('Số tiết phải là số nguyên từ 1 đến 10.')).toBeInTheDocument();
      await change();
      expect(latest).toMatchObject({ lessonId: '', yccdCodes: [], periodsInput: '' });
      expect(screen.queryByText('Số tiết phải là số nguyên từ 1 đến 10.')).toBeNull();
      expect(screen.queryByText(/đã chọn$/)).toBeNull();
    }
  });

  it('a wrong number of periods is marked on the field and blocks generation', async () => {
    const user = userEvent.setup();
    render(<Panel initial={readyConfig()} />);
    const periods = screen.getByLabelText('Số tiết');
    await user.clear(periods);
    await user.type(periods, '12');
    expect(periods).toHaveAttribute('aria-invalid', 'true');
    expect(periods).toHaveAccessibleDescription('Số tiết phải là số nguyên từ 1 đến 10.');
    expect(generate()).toBeDisabled();
    expect(generate()).toHaveAccessibleDescription('Sửa số tiết để khởi tạo giáo án.');
    expect(latest.periodsInput).toBe('12');
  });

  it('ticked codes the catalogue no longer has block generation and say why', async () => {
    const user = userEvent.setup();
    const onGenerate = vi.fn();
    const stale = { ...readyConfig(), yccdCodes: ['TOAN12_GT_C1_99'] };
    render(<Panel initial={stale} onGenerate={onGenerate} />);
    const why =
      'Yêu cầu cần đạt đã chọn không còn trong chương trình — chọn lại để khởi tạo giáo án.';
    expect(screen.getByText('0 đã chọn')).toBeInTheDocument();
    expect(generate()).toBeDisabled();
    expect(generate()).toHaveAccessibleDescription(why);
    expect(screen.getByText(why)).toBeInTheDocument();
    await user.click(generate());
    expect(onGenerate).not.toHaveBeenCalled();

    await user.click(outcomes().getAllByRole('checkbox')[0]);
    expect(generate()).toBeEnabled();
    expect(screen.queryByText(why)).toBeNull();
  });

  it('unticking every outcome shows 0 and blocks with its own reason', async () => {
    const user = userEvent.setup();
    render(<Panel initial={readyConfig()} />);
    for (const box of outcomes().getAllByRole('checkbox')) await user.click(box);
    expect(screen.getByText('0 đã chọn')).toBeInTheDocument();
    expect(generate()).toHaveAccessibleDescription('Chọn ít nhất một yêu cầu cần đạt.');
    // Ticking again appends, whatever the catalogue order.
    const [first, second] = outcomes().getAllByRole('checkbox');
    await user.click(second);
    await user.click(first);
    expect(latest.yccdCodes).toEqual(['TOAN12_GT_C1_02', 'TOAN12_GT_C1_01']);
    // The code under each card is not read out.
    expect(first).toHaveAccessibleName(
      'Nhận biết được tính đồng biến, nghịch biến của hàm số thông qua bảng biến thiên hoặc đồ thị.',
    );
  });

  it('a subject without catalogue data warns, keeps the chapter closed and blocks generation', () => {
    render(<Panel profile={{ ...PROFILE, subject: 'NguVan' }} />);
    expect(screen.getByText('Chưa có dữ liệu cho môn/lớp này.')).toBeInTheDocument();
    expect(screen.getByLabelText('Chương')).toBeDisabled();
    expect(screen.getByLabelText('Môn học')).toHaveValue('Ngữ văn');
    expect(generate()).toHaveAccessibleDescription('Chọn bài học để khởi tạo giáo án.');
  });
});

describe('options of the plan', () => {
  it('chips keep the order of ticking; method selects change one activity each', async () => {
    const user = userEvent.setup();
    render(<Panel initial={readyConfig({ digitalTools: [] })} />);
    await user.click(screen.getByLabelText('2.1 Tương tác số'));
    await user.click(screen.getByLabelText('1.1 Tra cứu thông tin'));
    await user.click(screen.getByLabelText('Kahoot'));
    await user.click(screen.getByLabelText('GeoGebra'));
    await user.click(screen.getByLabelText('Kahoot'));
    expect(latest.digitalCompetencies).toEqual(['2.1', '1.1']);
    expect(latest.digitalTools).toEqual(['geogebra']);
    expect(screen.getByRole('group', { name: 'Năng lực số (minh họa)' })).toBeInTheDocument();
    expect(screen.getByLabelText('2.1 Tương tác số')).toHaveAttribute('id', 'lp-dc-2.1');

    await user.selectOptions(screen.getByLabelText('Phương pháp: Luyện tập'), 'tram');
    expect(latest.methods).toEqual({
      mo_dau: 'tro_choi',
      hinh_thanh: 'dam_thoai',
      luyen_tap: 'tram',
      van_dung: 'giai_quyet_van_de',
    });
  });

  it('generating runs from the footer, with the margin label under it', async () => {
    const user = userEvent.setup();
    const onGenerate = vi.fn();
    render(<Panel initial={readyConfig()} onGenerate={onGenerate} />);
    await user.click(generate());
    expect(onGenerate).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Lề NĐ 30: 20-20-15-30 mm')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Nhập từ PPCT' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Nhập từ PPCT' })).toHaveAttribute('title', 'Sắp có');
  });
});

describe('locked panel', () => {
  it('every choice is disabled, the footer goes and "Soạn lại từ đầu" waits for the parts', async () => {
    const user = userEvent.setup();
    const onRestart = vi.fn();
    const view = render(<Panel initial={readyConfig()} locked busy onRestart={onRestart} />);
    for (const name of ['Lớp', 'Bộ sách', 'Chương', 'Bài học', 'Số tiết', 'Phương pháp: Mở đầu']) {
      expect(screen.getByLabelText(name)).toBeDisabled();
    }
    for (const box of outcomes().getAllByRole('checkbox')) expect(box).toBeDisabled();
    expect(screen.getByRole('group', { name: 'Năng lực số (minh họa)' })).toBeDisabled();
    expect(screen.getByRole('group', { name: 'Công cụ sử dụng trong tiết học' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Khởi tạo Kế hoạch bài dạy' })).toBeNull();
    expect(screen.getByText('Cấu hình đã khóa theo giáo án đang soạn.')).toBeInTheDocument();
    const restart = screen.getByRole('button', { name: 'Soạn lại từ đầu' });
    expect(restart).toBeDisabled();

    view.rerender(<Panel initial={readyConfig()} locked onRestart={onRestart} />);
    await user.click(screen.getByRole('button', { name: 'Soạn lại từ đầu' }));
    expect(onRestart).toHaveBeenCalledTimes(1);
  });

  it('a draft whose grade the profile no longer lists shows no grade rather than a wrong one', () => {
    render(<Panel initial={readyConfig({ grade: 11 })} locked />);
    expect(screen.getByLabelText('Lớp')).toHaveValue('');
  });
});
