import { beforeAll, describe, expect, test } from 'vitest';
import { parseMarkdownLite } from '../richdoc/markup';
import type { LessonPlanState } from '../lesson-plan/lesson-plan-store';
import { PROFILE } from '../lesson-plan/testing/fixtures';
import { fullPlan } from '../lesson-plan/testing/full-plan';
import { buildLessonPlanDocx, lessonPlanFileName } from './lesson-plan-docx';
import { all, openDocx, val, type DocxPackage } from './testing/docx-package';

const attr = (el: Element | undefined, name: string) => el?.getAttribute(name) ?? null;
const text = (el: Element) =>
  all(el, 'w:t')
    .map((t) => t.textContent)
    .join('');
const runs = (p: Element) =>
  all(p, 'w:r').map((r) => ({
    text: text(r),
    bold: all(r, 'w:b').length > 0,
    italic: all(r, 'w:i').length > 0,
    underline: val(r, 'w:u'),
    size: val(r, 'w:sz'),
  }));
/** The body's own children: paragraphs and tables in order. */
const blocks = (pkg: DocxPackage) =>
  Array.from(all(pkg.xml('word/document.xml'), 'w:body')[0].children).filter(
    (el) => el.localName === 'p' || el.localName === 'tbl',
  );
const spacing = (p: Element) => {
  const s = all(p, 'w:spacing')[0];
  return [attr(s, 'w:before'), attr(s, 'w:after'), attr(s, 'w:line')];
};
const paragraphWith = (pkg: DocxPackage, t: string) =>
  blocks(pkg).find((b) => b.localName === 'p' && text(b) === t)!;

describe('lessonPlanFileName', () => {
  const name = (title: string, subject = 'Toan', grade = 12) =>
    lessonPlanFileName({
      subject,
      grade,
      lesson: { id: 'x', title, periods: 1, yccdCodes: [], bookSeries: 'KNTT' },
    });

  test.each([
    ['Bài 1. Tính đơn điệu và cực trị của hàm số', 'KHBD_Toan12_Bai1.docx'],
    ['BÀI 12 – Ôn tập', 'KHBD_Toan12_Bai12.docx'],
    ['Ôn tập chương, bài3', 'KHBD_Toan12_Bai3.docx'],
    ['Bài  07. Thể tích', 'KHBD_Toan12_Bai07.docx'],
    ['Ba\u0300i 4. Tách dấu', 'KHBD_Toan12_Bai4.docx'],
    ['Ôn tập cuối năm: hàm số và đồ thị', 'KHBD_Toan12_OnTapCuoiNamHamSoVaDoThi.docx'],
    ['Bài học mở đầu', 'KHBD_Toan12_BaiHocMoDau.docx'],
  ])('%s gives %s', (title, file) => {
    expect(name(title)).toBe(file);
  });

  test('a lesson title without a number gives its slug of at most 30 characters', () => {
    expect(name('Ứng dụng đạo hàm để khảo sát và vẽ đồ thị hàm số')).toBe(
      'KHBD_Toan12_UngDungDaoHamDeKhaoSatVaVeDoTh.docx',
    );
  });

  test('the longest known subject fits; a longer subject and lesson are cut to 75 characters', () => {
    expect(name('Hoạt động trải nghiệm theo chủ đề nghề nghiệp tương lai', 'HDTN', 11)).toBe(
      'KHBD_HoatDongTraiNghiemHuongNghiep11_HoatDongTraiNghiemTheoChuDeNgh.docx',
    );
    // A subject code outside the list (a damaged draft) is printed as its own slug.
    const file = name(
      'Ôn tập tổng hợp cuối học kì hai môn học',
      'MonHocRatDaiVoiTenKhongCoTrongDanhSachNay',
    );
    expect(file).toBe(
      'KHBD_Monhocratdaivoitenkhongcotrongdanhsachna12_OnTapTongHopCuoiHocKiHaiMonHoc'.slice(
        0,
        75,
      ) + '.docx',
    );
    expect(file.length - '.docx'.length).toBe(75);
  });
});

describe('the document of a full plan', () => {
  let plan: LessonPlanState;
  let pkg: DocxPackage;
  let failures: number;
  let fileName: string;

  beforeAll(async () => {
    plan = await fullPlan({ ...PROFILE, educationDept: 'Hà Nội', place: 'Hà Nội' });
    const built = await buildLessonPlanDocx(plan);
    pkg = openDocx(built.bytes);
    failures = built.formulaFailures;
    fileName = built.fileName;
  });

  test('file name, title and formulas converted', () => {
    expect(fileName).toBe('KHBD_Toan12_Bai1.docx');
    const core = pkg.xml('docProps/core.xml');
    expect(all(core, 'dc:title')[0].textContent).toBe('Bài 1. Tính đơn điệu và cực trị của hàm số');
    expect(failures).toBe(0);
    expect(all(pkg.xml('word/document.xml'), 'm:oMath').length).toBeGreaterThan(10);
  });

  test('the header: a borderless two-column table, agency lines and the nation block', () => {
    const [table] = blocks(pkg);
    expect(table.localName).toBe('tbl');
    expect(all(table, 'w:gridCol').map((c) => attr(c, 'w:w'))).toEqual(['3740', '5614']);
    expect(val(all(table, 'w:tblBorders')[0], 'w:top')).toBe('none');
    const [left, right] = all(table, 'w:tc');
    expect(all(left, 'w:tcW').map((w) => attr(w, 'w:type'))).toEqual(['pct']);
    const lines = (cell: Element) =>
      all(cell, 'w:p').map((p) => ({ ...runs(p)[0], jc: val(p, 'w:jc') }));
    expect(lines(left)).toEqual([
      {
        text: 'SỞ GD&ĐT HÀ NỘI',
        bold: false,
        italic: false,
        underline: null,
        size: '24',
        jc: 'center',
      },
      {
        text: 'TRƯỜNG THPT CHU VĂN AN',
        bold: true,
        italic: false,
        underline: null,
        size: '24',
        jc: 'center',
      },
      {
        text: 'TỔ TOÁN – TIN',
        bold: true,
        italic: false,
        underline: null,
        size: '24',
        jc: 'center',
      },
    ]);
    expect(lines(right)).toEqual([
      {
        text: 'CỘNG HÒA XÃ HỘI CHỦ NGHĨA VIỆT NAM',
        bold: true,
        italic: false,
        underline: null,
        size: '24',
        jc: 'center',
      },
      {
        text: 'Độc lập - Tự do - Hạnh phúc',
        bold: true,
        italic: false,
        underline: 'single',
        size: '24',
        jc: 'center',
      },
      {
        text: 'Hà Nội, ngày 20 tháng 11 năm 2026',
        bold: false,
        italic: true,
        underline: null,
        size: '24',
        jc: 'center',
      },
    ]);
    expect(spacing(all(right, 'w:p')[2])).toEqual(['120', '0', '276']);
  });

  test('teacher lines, the title block and the section headings', () => {
    const [, empty, teacher, department, title, lesson, meta] = blocks(pkg);
    expect(text(empty)).toBe('');
    expect(runs(teacher).map((r) => [r.text, r.bold])).toEqual([
      ['Họ và tên giáo viên:', true],
      [' Nguyễn Thị Lan', false],
    ]);
    expect(val(teacher, 'w:jc')).toBe('left');
    expect(runs(department).map((r) => r.text)).toEqual(['Tổ bộ môn:', ' Tổ Toán – Tin']);
    expect([text(title), val(title, 'w:jc'), spacing(title)[0]]).toEqual([
      'KẾ HOẠCH BÀI DẠY',
      'center',
      '240',
    ]);
    expect(text(lesson)).toBe('BÀI 1. TÍNH ĐƠN ĐIỆU VÀ CỰC TRỊ CỦA HÀM SỐ');
    expect([runs(meta)[0].italic, spacing(meta)[1]]).toEqual([true, '240']);
    expect(text(meta)).toBe('Thời lượng: 3 tiết · Khối 12 · Bộ sách: Kết nối tri thức');

    for (const [heading, before] of [
      ['I. MỤC TIÊU', '120'],
      ['II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU', '120'],
      ['III. TIẾN TRÌNH DẠY HỌC', '120'],
      ['1. Về kiến thức', '0'],
      ['Hoạt động 1: Mở đầu', '0'],
    ]) {
      const p = paragraphWith(pkg, heading);
      expect([runs(p)[0].bold, val(p, 'w:jc'), spacing(p)[0], spacing(p)[1]], heading).toEqual([
        true,
        'left',
        before,
        '60',
      ]);
    }
    const label = paragraphWith(pkg, 'a) Mục tiêu');
    expect([runs(label)[0].bold, val(label, 'w:jc')]).toEqual([true, 'both']);
  });

  test('outcomes, digital competencies and tools are lists of their own', () => {
    const numbering = pkg.xml('word/numbering.xml');
    const listOf = (t: string) => val(paragraphWith(pkg, t), 'w:numId');
    const outcome = listOf(plan.request!.yccd[0].text);
    expect(listOf(plan.request!.yccd[1].text)).toBe(outcome);
    const competency = listOf('2.1 Tương tác số');
    expect(listOf('1.1 Tra cứu thông tin')).toBe(competency);
    const tool = listOf('GeoGebra');
    expect(new Set([outcome, competency, tool]).size).toBe(3);
    for (const id of [outcome, competency, tool]) {
      const num = all(numbering, 'w:num').find((n) => attr(n, 'w:numId') === id)!;
      expect(val(num, 'w:startOverride')).toBe('1');
    }
    expect(paragraphWith(pkg, 'Năng lực số:')).toBeDefined();
    expect(paragraphWith(pkg, 'Công cụ số:')).toBeDefined();
  });

  test('each step table has a repeating head row and two rows per step, then an empty paragraph', () => {
    const tables = blocks(pkg)
      .filter((b) => b.localName === 'tbl')
      .slice(1);
    expect(tables).toHaveLength(4);
    for (const table of tables) {
      expect(all(table, 'w:gridCol').map((c) => attr(c, 'w:w'))).toEqual(['4550', '4550']);
      expect(val(all(table, 'w:tblBorders')[0], 'w:top')).toBe('single');
      const rows = all(table, 'w:tr');
      expect(rows).toHaveLength(9);
      expect(rows.map((r) => all(r, 'w:tblHeader').length)).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 0]);
      expect(all(rows[0], 'w:tc').map((c) => text(c))).toEqual([
        'Hoạt động của GV – HS',
        'Dự kiến sản phẩm',
      ]);
      expect(all(rows[0], 'w:shd').length).toBe(2);
      expect(val(rows[1], 'w:gridSpan')).toBe('2');
      expect(text(rows[1])).toBe('Bước 1: Chuyển giao nhiệm vụ');
      expect(val(all(rows[1], 'w:p')[0], 'w:jc')).toBe('left');
      // The cells' rich text: table spacing, nothing after.
      expect(spacing(all(rows[2], 'w:p')[0])).toEqual(['0', '0', '276']);
      const next = table.nextElementSibling!;
      expect([next.localName, text(next)]).toEqual(['p', '']);
    }
  });

  const keepsWithNext = (p: Element) => all(p, 'w:keepNext').length > 0;

  test.each([
    'KẾ HOẠCH BÀI DẠY',
    'BÀI 1. TÍNH ĐƠN ĐIỆU VÀ CỰC TRỊ CỦA HÀM SỐ',
    'I. MỤC TIÊU',
    '1. Về kiến thức',
    '2. Về năng lực',
    'Năng lực số:',
    '3. Về phẩm chất',
    'II. THIẾT BỊ DẠY HỌC VÀ HỌC LIỆU',
    'Công cụ số:',
    'III. TIẾN TRÌNH DẠY HỌC',
    'Hoạt động 1: Mở đầu',
    'Hoạt động 4: Vận dụng',
  ])('"%s" keeps with what follows it', (heading) => {
    expect(keepsWithNext(paragraphWith(pkg, heading))).toBe(true);
  });

  test('every field label, and in each step table the head row and each step label row, keep with what follows', () => {
    const labels = blocks(pkg).filter((b) => b.localName === 'p' && /^[abcd]\) /u.test(text(b)));
    expect(labels).toHaveLength(16);
    expect(labels.filter((p) => !keepsWithNext(p))).toEqual([]);
    const tables = blocks(pkg)
      .filter((b) => b.localName === 'tbl')
      .slice(1);
    for (const table of tables) {
      const kept = all(table, 'w:tr').map((r) => all(r, 'w:p').every(keepsWithNext));
      // Head, then per step its label row (kept) and its content row.
      expect(kept).toEqual([true, true, false, true, false, true, false, true, false]);
    }
    // Body text does not: it may end a page.
    expect(keepsWithNext(blocks(pkg).find((b) => text(b).startsWith('Tự chủ và tự học'))!)).toBe(
      false,
    );
  });
});

describe('edge cases', () => {
  let plan: LessonPlanState;
  beforeAll(async () => {
    plan = await fullPlan(
      { ...PROFILE, educationDept: '', place: '' },
      { digitalTools: [], digitalCompetencies: [] },
    );
  });

  test('no department of education, no place, no digital lists', async () => {
    const pkg = openDocx((await buildLessonPlanDocx(plan)).bytes);
    const [header] = blocks(pkg);
    const [left, right] = all(header, 'w:tc');
    expect(all(left, 'w:p').map((p) => [text(p), runs(p)[0].bold])).toEqual([
      ['TRƯỜNG THPT CHU VĂN AN', true],
      ['TỔ TOÁN – TIN', true],
    ]);
    expect(all(right, 'w:p')).toHaveLength(2);
    const body = text(all(pkg.xml('word/document.xml'), 'w:body')[0]);
    expect(body).not.toContain('Năng lực số:');
    expect(body).not.toContain('Công cụ số:');
  });

  test('an unknown step prints an empty label; a formula in a table cell that fails counts', async () => {
    const content = plan.activities.luyen_tap.content!;
    const steps = [
      {
        key: 'tu_hoc',
        gv_hs: parseMarkdownLite('Tính $\\begin{aligned}a&=1\\end{aligned}$'),
        du_kien: parseMarkdownLite('x'),
      },
    ];
    const built = await buildLessonPlanDocx({
      ...plan,
      activities: {
        ...plan.activities,
        luyen_tap: { ...plan.activities.luyen_tap, content: { ...content, steps } },
      },
    });
    expect(built.formulaFailures).toBe(1);
    const pkg = openDocx(built.bytes);
    const table = blocks(pkg).filter((b) => b.localName === 'tbl')[3];
    const rows = all(table, 'w:tr');
    expect(rows).toHaveLength(3);
    expect(text(rows[1])).toBe('');
    expect(text(rows[2])).toContain('\\begin{aligned}a&=1\\end{aligned}');
  });

  test('a plan of a thousand formulas converts them with the page free in between, each placed', async () => {
    const content = plan.activities.mo_dau.content!;
    // Five hundred formulas, each twice: a conversion is placed once in a document.
    const lines = Array.from(
      { length: 500 },
      (_, i) => `Xét $\\frac{${i}}{x+1}$ và $\\frac{${i}}{x+1}$.`,
    );
    const many = parseMarkdownLite(lines.join('\n'));
    let turns = 0;
    let done = false;
    const turn = () => {
      turns += 1;
      if (!done) setTimeout(turn, 0);
    };
    setTimeout(turn, 0);
    const built = await buildLessonPlanDocx({
      ...plan,
      activities: {
        ...plan.activities,
        mo_dau: { ...plan.activities.mo_dau, content: { ...content, noi_dung: many } },
      },
    });
    done = true;
    expect(turns).toBeGreaterThan(5);
    expect(built.formulaFailures).toBe(0);
    const maths = all(openDocx(built.bytes).xml('word/document.xml'), 'm:oMath').map((m) =>
      all(m, 'm:t')
        .map((t) => t.textContent)
        .join(''),
    );
    expect(maths.filter((m) => m === '499x+1')).toHaveLength(2);
    expect(maths.length).toBeGreaterThanOrEqual(1000);
  });

  test('an incomplete plan cannot be built', async () => {
    await expect(buildLessonPlanDocx({ ...plan, request: null })).rejects.toThrow(
      'Giáo án chưa khởi tạo xong',
    );
    await expect(
      buildLessonPlanDocx({ ...plan, overview: { status: 'error', content: null } }),
    ).rejects.toThrow('Giáo án chưa khởi tạo xong');
    await expect(
      buildLessonPlanDocx({
        ...plan,
        activities: {
          ...plan.activities,
          luyen_tap: { ...plan.activities.luyen_tap, status: 'error', content: null },
        },
      }),
    ).rejects.toThrow('Hoạt động chưa có nội dung: luyen_tap');
  });
});
