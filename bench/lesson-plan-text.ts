// The text of a full lesson plan as the service writes it (lightweight markup with about
// 100 formulas), without any of the Word builders, so a page that must load them on demand
// can hold it too.
import { FORMULA_SHAPES } from './formula-shapes';

const SHAPES = [
  ...FORMULA_SHAPES,
  (i: number) => `\\sum_{k=1}^{${i}} k^2`,
  (i: number) => `f(x)=\\begin{cases} x^2 & x \\ge ${i} \\\\ -x & x < ${i} \\end{cases}`,
  (i: number) => `V = \\frac{1}{3} \\cdot \\text{diện tích đáy} \\cdot ${i}`,
];
let formulaCount = 0;

/** The formulas written by the last `lessonPlan`. */
export const formulasWritten = () => formulaCount;
const formula = () => `$${SHAPES[formulaCount % SHAPES.length](formulaCount++)}$`;

export const SENTENCE =
  'Học sinh vận dụng kiến thức về tính đơn điệu và cực trị của hàm số để giải quyết các bài toán thực tiễn, trình bày lời giải mạch lạc, có căn cứ.';

/** A long stretch of lesson text with `n` formulas. */
function richText(n: number, paragraphs = 4): string {
  const lines: string[] = [];
  for (let p = 0; p < paragraphs; p++) {
    lines.push(`**Ý ${p + 1}.** ${SENTENCE} ${p < n ? `Xét ${formula()}.` : ''}`);
  }
  for (let k = paragraphs; k < n; k++) lines.push(`- ${SENTENCE.slice(0, 60)} ${formula()}`);
  return lines.join('\n');
}

interface Activity {
  title: string;
  fields: string[];
  steps: [string, string, string][];
}

export function lessonPlan(): { overview: string[]; activities: Activity[] } {
  formulaCount = 0;
  const overview = [richText(3), richText(2), richText(1)];
  const activities = ['Mở đầu', 'Hình thành kiến thức', 'Luyện tập', 'Vận dụng'].map(
    (name, a): Activity => ({
      title: `Hoạt động ${a + 1}: ${name}`,
      fields: [richText(2), richText(3), richText(2)],
      steps: [
        'Bước 1: Chuyển giao nhiệm vụ',
        'Bước 2: Thực hiện nhiệm vụ',
        'Bước 3: Báo cáo, thảo luận',
        'Bước 4: Kết luận, nhận định',
      ].map((label) => [label, richText(2, 6), richText(2, 5)]),
    }),
  );
  return { overview, activities };
}
