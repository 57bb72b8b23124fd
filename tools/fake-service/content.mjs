// Deterministic generated content of the fake service: the same request always gives the
// same reply, so tests and manual runs can be compared line by line.

/**
 * 32-bit FNV-1a over UTF-16 code units, unsigned.
 * @param {string} text
 * @returns {number}
 */
export function fnv1a(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

export const ACTIVITY_KEYS = ['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'];
export const STEP_KEYS = ['chuyen_giao', 'thuc_hien', 'bao_cao', 'ket_luan'];

const ACTIVITY_AIMS = {
  mo_dau: 'Khơi gợi hứng thú và làm nảy sinh nhu cầu tìm hiểu',
  hinh_thanh: 'Hình thành kiến thức mới về',
  luyen_tap: 'Củng cố kiến thức và rèn kỹ năng giải bài tập về',
  van_dung: 'Vận dụng kiến thức vào tình huống thực tế liên quan đến',
};

/**
 * @param {any} context the lesson-plan context as the page sends it
 * @returns {{ competencies: string, qualities: string, equipment: string }}
 */
export function overviewFor(context) {
  const outcomes = context.yccd.map((o) => `- ${o.text}`);
  const digital = context.digitalCompetencies.map((c) => `- ${c.code} ${c.label}`);
  const tools = context.digitalTools.map((t) => t.label);
  const competencies = [
    '**Năng lực chung:**',
    '- Tự chủ và tự học: chủ động hoàn thành nhiệm vụ học tập.',
    '- Giao tiếp và hợp tác: trình bày, thảo luận trong nhóm.',
    `**Năng lực đặc thù (${context.lesson.title}):**`,
    ...outcomes,
    ...(digital.length > 0 ? ['**Năng lực số:**', ...digital] : []),
  ];
  const qualities = [
    '- Chăm chỉ: tích cực tham gia các hoạt động học tập.',
    '- Trách nhiệm: hoàn thành nhiệm vụ được giao.',
  ];
  const equipment = [
    `**Giáo viên:** SGK, kế hoạch bài dạy, máy chiếu${tools.length > 0 ? `, ${tools.join(', ')}` : ''}.`,
    '**Học sinh:** SGK, vở ghi, đồ dùng học tập.',
  ];
  return {
    competencies: competencies.join('\n'),
    qualities: qualities.join('\n'),
    equipment: equipment.join('\n'),
  };
}

/**
 * @param {any} context
 * @param {string} activity
 * @param {number} variant
 */
export function activityFor(context, activity, variant) {
  const method = context.methods[activity]?.label ?? '';
  const title = context.lesson.title;
  const round = variant + 1;
  const k = (fnv1a(`${context.lesson.id}#${activity}#${variant}`) % 5) + 2;
  return {
    muc_tieu: `${ACTIVITY_AIMS[activity]} **${title}**.`,
    noi_dung: `Phương pháp, kỹ thuật: ${method}.\nHS thực hiện nhiệm vụ ${round} với hàm số $y = x^2 - ${2 * k}x$.`,
    san_pham: `Bài làm của HS: $y' = 2x - ${2 * k}$, $y' = 0 \\Leftrightarrow x = ${k}$.`,
    steps: [
      {
        key: 'chuyen_giao',
        gv_hs: `**GV** giao nhiệm vụ ${round} theo hình thức ${method.toLowerCase()}.\n**HS** nhận nhiệm vụ.`,
        du_kien: 'HS nắm được yêu cầu của nhiệm vụ.',
      },
      {
        key: 'thuc_hien',
        gv_hs: '- HS làm việc theo nhóm.\n- GV quan sát, hỗ trợ khi cần.',
        du_kien: `Kết quả nhóm: $x = ${k}$.`,
      },
      {
        key: 'bao_cao',
        gv_hs: 'Đại diện nhóm trình bày, các nhóm khác nhận xét.',
        du_kien: 'Các ý kiến được trình bày trước lớp.',
      },
      {
        key: 'ket_luan',
        gv_hs: `GV chốt kiến thức về **${title}**.`,
        du_kien: 'HS ghi nhận kết luận vào vở.',
      },
    ],
  };
}

/**
 * @param {any} slot the question slot as the page sends it
 * @param {number} variant
 */
export function questionFor(slot, variant) {
  const h = fnv1a(`${slot.key}#${variant}`);
  const n = (h % 5) + 2;
  if (slot.part === 'p1') {
    const correct = h % 4;
    const values = [n, -n, 2 * n, n + 1];
    const options = [0, 1, 2, 3].map((i) => `$x = ${values[(i - correct + 4) % 4]}$`);
    return {
      kind: 'mcq',
      stem: `Hàm số $y = x^2 - ${2 * n}x + 1$ đạt cực tiểu tại điểm nào?`,
      options,
      answer: correct,
      solution: `Ta có $y' = 2x - ${2 * n}$, $y' = 0 \\Leftrightarrow x = ${n}$.`,
    };
  }
  if (slot.part === 'p2') {
    const flip = (h >>> 2) % 2 === 1;
    return {
      kind: 'tf',
      lead: `Cho hàm số $f(x) = x^2 - ${2 * n}x$.`,
      items: [
        { text: `$f'(x) = 2x - ${2 * n}$.`, answer: true },
        { text: `Hàm số đồng biến trên khoảng $(${n}; +\\infty)$.`, answer: true },
        { text: `Hàm số đạt cực đại tại $x = ${n}$.`, answer: false },
        { text: `Giá trị nhỏ nhất của hàm số bằng $${flip ? -n * n : n * n}$.`, answer: flip },
      ],
      solution: `$f(x) = (x - ${n})^2 - ${n * n}$ nên giá trị nhỏ nhất là $-${n * n}$ tại $x = ${n}$.`,
    };
  }
  return {
    kind: 'short',
    stem: `Tìm giá trị nhỏ nhất của hàm số $y = x^2 - ${2 * n}x + ${n * n + 1}$.`,
    answer: '1',
    solution: `$y = (x - ${n})^2 + 1 \\ge 1$, dấu bằng khi $x = ${n}$.`,
  };
}
