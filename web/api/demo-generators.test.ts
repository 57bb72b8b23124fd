import { describe, expect, it, vi } from 'vitest';
import { isAbortError } from '../core/abort';
import type { ActivityKey } from '../lesson-plan/records';
import { parseMarkdownLite } from '../richdoc/markup';
import { toPlainText } from '../richdoc/model';
import { createDemoExamGenerator, demoQuestion } from './demo-exam-generator';
import { createDemoLessonPlanGenerator, demoActivityTexts } from './demo-lesson-plan-generator';
import { fnv1a } from './fnv1a';
import { lessonPlanRequest, questionRequest, slot } from './testing/fixtures';

const md = parseMarkdownLite;
const instant = { sleep: async () => {} };
const GENERIC_LESSON = {
  ...lessonPlanRequest().lesson,
  id: 'KNTT-T12-C2-B-1',
  title: 'Vectơ trong không gian',
};
const KEYS: ActivityKey[] = ['mo_dau', 'hinh_thanh', 'luyen_tap', 'van_dung'];

describe('fnv1a', () => {
  it.each([
    ['a', 3826002220],
    ['x·y#0', 2588478104],
    ['', 2166136261],
  ])('of %j is %d', (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });
});

describe('demo lesson-plan generator', () => {
  it('gives the fixed overview whatever the request', async () => {
    const g = createDemoLessonPlanGenerator(instant);
    const o = await g.generateOverview(lessonPlanRequest({ lesson: GENERIC_LESSON }));
    expect(o.competencies).toEqual(
      md(
        [
          '**Năng lực chung:**',
          '- Tự chủ và tự học: tự giác hoàn thành nhiệm vụ được giao.',
          '- Giao tiếp và hợp tác: trao đổi, thảo luận hiệu quả trong nhóm.',
          '- Giải quyết vấn đề và sáng tạo: phát hiện và giải quyết vấn đề trong tình huống mới.',
          '**Năng lực đặc thù (năng lực toán học):**',
          '- Tư duy và lập luận toán học.',
          '- Mô hình hóa toán học.',
          '- Giao tiếp toán học.',
        ].join('\n'),
      ),
    );
    expect(o.qualities).toEqual(
      md(
        '- Chăm chỉ: tích cực tham gia các hoạt động học tập.\n- Trách nhiệm: hoàn thành nhiệm vụ cá nhân và nhóm.\n- Trung thực: báo cáo đúng kết quả làm được.',
      ),
    );
    expect(o.equipment).toEqual(
      md(
        '**Giáo viên:** SGK, kế hoạch bài dạy, máy chiếu, phiếu học tập.\n**Học sinh:** SGK, vở ghi, đồ dùng học tập.',
      ),
    );
  });

  it('gives the generic opening activity of parity 0 word for word', async () => {
    const g = createDemoLessonPlanGenerator(instant);
    const request = lessonPlanRequest({
      lesson: GENERIC_LESSON,
      methods: {
        ...lessonPlanRequest().methods,
        mo_dau: { code: 'x', label: 'Dạy học GIẢI QUYẾT vấn đề' },
      },
    });
    const a = await g.generateActivity(request, 'mo_dau', 4);
    expect(a).toEqual({
      muc_tieu: md(
        'Tạo hứng thú, huy động kiến thức đã học có liên quan và làm nảy sinh nhu cầu tìm hiểu nội dung **Vectơ trong không gian**.',
      ),
      noi_dung: md(
        'Phương pháp, kỹ thuật: Dạy học GIẢI QUYẾT vấn đề.\nHS tham gia tình huống mở đầu do GV đưa ra và trả lời câu hỏi gợi mở liên quan đến bài học.',
      ),
      san_pham: md('Câu trả lời của HS; các dự đoán ban đầu về vấn đề cần giải quyết.'),
      steps: [
        {
          key: 'chuyen_giao',
          gv_hs: md(
            '**GV** giới thiệu tình huống mở đầu, tổ chức theo hình thức dạy học giải quyết vấn đề và nêu câu hỏi.\n**HS** nhận nhiệm vụ.',
          ),
          du_kien: md('HS nắm được yêu cầu của nhiệm vụ.'),
        },
        {
          key: 'thuc_hien',
          gv_hs: md('HS suy nghĩ, trao đổi và ghi lại câu trả lời.\nGV quan sát, hỗ trợ khi cần.'),
          du_kien: md('Câu trả lời ghi trên phiếu hoặc bảng nhóm.'),
        },
        {
          key: 'bao_cao',
          gv_hs: md('GV mời 1–2 HS trình bày.\nHS khác nhận xét, bổ sung.'),
          du_kien: md('Các ý kiến được trình bày trước lớp.'),
        },
        {
          key: 'ket_luan',
          gv_hs: md('GV nhận xét, đánh giá và dẫn dắt vào bài: Vectơ trong không gian.'),
          du_kien: md('HS xác định được vấn đề cần tìm hiểu trong bài.'),
        },
      ],
    });
  });

  it.each<[ActivityKey, number, string]>([
    ['mo_dau', 1, 'Kết nối trải nghiệm thực tế của HS với nội dung'],
    ['hinh_thanh', 0, 'HS đạt được các yêu cầu sau của'],
    ['hinh_thanh', 1, 'Hình thành kiến thức mới của'],
    ['luyen_tap', 0, 'Củng cố, vận dụng trực tiếp kiến thức vừa học để giải các bài tập cơ bản.'],
    ['luyen_tap', 1, 'Luyện tập kỹ năng vận dụng kiến thức qua hình thức thi đua giữa các nhóm.'],
    ['van_dung', 0, 'Vận dụng kiến thức của'],
    ['van_dung', 1, 'Mở rộng ứng dụng của'],
  ])('generic %s of parity %d opens with its sentence', (key, variant, opening) => {
    const t = demoActivityTexts(lessonPlanRequest({ lesson: GENERIC_LESSON }), key, variant + 2);
    expect(t.muc_tieu.startsWith(opening)).toBe(true);
    expect(t.noi_dung.split('\n')[0]).toBe(
      `Phương pháp, kỹ thuật: ${lessonPlanRequest().methods[key].label}.`,
    );
    expect(t.muc_tieu.includes('**Vectơ trong không gian**')).toBe(key !== 'luyen_tap');
  });

  it.each([
    [0, 'specific'],
    [1, 'generic'],
    [2, 'specific'],
  ])('the worked lesson with variant %d comes from the %s set', async (variant, set) => {
    const a = await createDemoLessonPlanGenerator(instant).generateActivity(
      lessonPlanRequest(),
      'mo_dau',
      variant,
    );
    const opening =
      set === 'specific'
        ? 'Gợi động cơ tìm hiểu mối liên hệ giữa dấu của đạo hàm và sự tăng, giảm của hàm số qua một tình huống thực tế.'
        : 'Kết nối trải nghiệm thực tế của HS với nội dung Tính đơn điệu và cực trị của hàm số.';
    expect(toPlainText(a.muc_tieu)).toBe(opening);
  });

  it('the worked lesson’s opening uses the method in lower case and a formula product', () => {
    const t = demoActivityTexts(lessonPlanRequest(), 'mo_dau', 0);
    expect(t.steps[0][0]).toContain('tổ chức theo hình thức trò chơi ');
    const h = demoActivityTexts(lessonPlanRequest(), 'hinh_thanh', 0);
    expect(h.steps.map((s) => s[1])).toContain(
      "$y' = 2x$; $y' < 0$ khi $x < 0$ và $y' > 0$ khi $x > 0$.",
    );
  });

  it('adds the tools sentence on its own line, before the last line of generic hinh_thanh', async () => {
    const a = await createDemoLessonPlanGenerator(instant).generateActivity(
      lessonPlanRequest({ lesson: GENERIC_LESSON }),
      'hinh_thanh',
      0,
    );
    expect(toPlainText(a.steps[1].gv_hs).split('\n')).toEqual([
      'Các nhóm đọc SGK, thảo luận và hoàn thành phiếu học tập.',
      'HS sử dụng GeoGebra, Padlet để khám phá và kiểm chứng.',
      'GV theo dõi, gợi ý nhóm gặp khó khăn.',
    ]);
  });

  it('places tools, book label and outcomes where they belong, and no tools sentence without tools', () => {
    const lessons = [GENERIC_LESSON, lessonPlanRequest().lesson];
    for (const lesson of lessons) {
      for (const variant of [0, 1]) {
        for (const key of KEYS) {
          const withTools = demoActivityTexts(lessonPlanRequest({ lesson }), key, variant);
          const sentence = withTools.steps[1][0]
            .split('\n')
            .includes('HS sử dụng GeoGebra, Padlet để khám phá và kiểm chứng.');
          expect(sentence).toBe(key === 'hinh_thanh' || key === 'van_dung');
          const without = demoActivityTexts(
            lessonPlanRequest({ lesson, digitalTools: [] }),
            key,
            variant,
          );
          expect(JSON.stringify(without)).not.toContain('HS sử dụng');
        }
      }
    }
    const cd = demoActivityTexts(
      lessonPlanRequest({ lesson: GENERIC_LESSON, bookSeries: 'CD' }),
      'luyen_tap',
      0,
    );
    expect(cd.noi_dung).toContain('SGK Cánh Diều');
    const odd = demoActivityTexts(
      lessonPlanRequest({ lesson: GENERIC_LESSON, bookSeries: 'XYZ' }),
      'hinh_thanh',
      0,
    );
    expect(odd.noi_dung).toContain('SGK XYZ');
    expect(odd.muc_tieu.split('\n').slice(1)).toEqual([
      '- Nhận biết được tính đồng biến, nghịch biến của hàm số.',
      '- Xác định được điểm cực trị của hàm số.',
    ]);
  });
});

describe('demo exam generator', () => {
  it('gives a multiple-choice question for a biet slot with the correct option at (number - 1 + variant) mod 4', async () => {
    // fnv1a("p1·KNTT-T12-C1-B-1·biet·1#0") mod 4 is 0, so n = 1.
    const q = await createDemoExamGenerator(instant).generate(questionRequest(), 0);
    expect(q).toEqual({
      kind: 'mcq',
      stem: md('Cho hàm số $y = x^3 - 3x$. Hàm số đạt cực đại tại điểm nào sau đây?'),
      options: ['$x = -1$', '$x = 1$', '$x = 0$', '$x = 3$'].map(md),
      answer: 0,
      solution: md(
        "Ta có $y' = 3x^2 - 3$, $y' = 0 \\Leftrightarrow x = \\pm 1$. Hàm số đạt cực đại tại $x = -1$.",
      ),
    });
  });

  it.each([
    ['hieu', 'Giá trị lớn nhất của hàm số $y = -x^2 + ', '$'],
    ['van_dung', 'Một vật chuyển động theo phương trình $s(t) = -t^3 + ', '$t = '],
  ] as const)('chooses the %s stem by the slot’s first level', (level, stem, option) => {
    const q = demoQuestion(
      questionRequest({ slot: slot({ levels: [level], key: `p1·L·${level}·1` }) }),
      0,
    );
    expect(q.kind).toBe('mcq');
    if (q.kind !== 'mcq') return;
    expect(toPlainText(q.stem)).toContain(stem.replaceAll('$', ''));
    expect(toPlainText(q.options[q.answer ?? 0])).toContain(option.replaceAll('$', ''));
  });

  it('moves the correct option one place with each variant', () => {
    const answers = [0, 1, 2, 3, 4].map((v) => {
      const q = demoQuestion(questionRequest({ slot: slot({ number: 3 }) }), v);
      return q.kind === 'mcq' ? q.answer : -1;
    });
    expect(answers).toEqual([2, 3, 0, 1, 2]);
  });

  it('gives the true/false question with its statements and answers', () => {
    // fnv1a("p2·L·1·BBHV#0") mod 4 is 0: n = 1, m = 3; number 1 and variant 0 make it odd.
    const q = demoQuestion(
      questionRequest({
        slot: slot({
          part: 'p2',
          key: 'p2·L·1·BBHV',
          number: 1,
          levels: ['biet', 'biet', 'hieu', 'van_dung'],
        }),
      }),
      0,
    );
    expect(q).toEqual({
      kind: 'tf',
      lead: md('Cho hàm số $f(x) = x^3 - 3x + 1$.'),
      items: [
        { text: md("$f'(x) = 3x^2 - 3$."), answer: true },
        { text: md('Hàm số nghịch biến trên khoảng $(-1; 1)$.'), answer: true },
        { text: md('Hàm số đạt cực tiểu tại $x = -1$.'), answer: false },
        { text: md('Giá trị cực đại của hàm số bằng $3$.'), answer: true },
      ],
      solution: md(
        "$f'(x) = 0 \\Leftrightarrow x = \\pm 1$; hàm số nghịch biến trên $(-1; 1)$, cực đại $f(-1) = 3$, cực tiểu tại $x = 1$.",
      ),
    });
  });

  it('gives the short-answer question with 2c as plain text', () => {
    // fnv1a("p3·L·hieu·1#0"): mod 4 is 2 so n = 3; (h >>> 3) mod 40 is 25 so c = 26.
    const q = demoQuestion(
      questionRequest({ slot: slot({ part: 'p3', key: 'p3·L·hieu·1', levels: ['hieu'] }) }),
      0,
    );
    expect(q).toEqual({
      kind: 'short',
      stem: md(
        'Cho hàm số $y = x^3 - 27x + 26$. Tính tổng giá trị cực đại và giá trị cực tiểu của hàm số.',
      ),
      answer: '52',
      solution: md(
        'Hai điểm cực trị $x = \\pm 3$ đối xứng qua $O$ nên tổng hai giá trị cực trị bằng $2 \\cdot 26 = 52$.',
      ),
    });
  });

  it('is stable for a slot and variant, and its short answers are even numbers from 2 to 80', () => {
    const request = questionRequest({ slot: slot({ part: 'p3', levels: ['van_dung'] }) });
    expect(demoQuestion(request, 5)).toEqual(demoQuestion(request, 5));
    for (let v = 0; v < 200; v += 1) {
      const q = demoQuestion(
        questionRequest({ slot: slot({ part: 'p3', key: `p3·K·biet·${v}` }) }),
        v,
      );
      const answer = q.kind === 'short' ? Number(q.answer) : NaN;
      expect(answer % 2 === 0 && answer >= 2 && answer <= 80).toBe(true);
    }
  });
});

describe('demo waits', () => {
  it('a call cancelled during its delay ends at once with the abort error', async () => {
    const controller = new AbortController();
    const calls = [
      createDemoLessonPlanGenerator({ delays: { overview: 3_600_000 } }).generateOverview(
        lessonPlanRequest(),
        controller.signal,
      ),
      createDemoExamGenerator({ delay: 3_600_000 }).generate(
        questionRequest(),
        0,
        controller.signal,
      ),
    ].map((p) =>
      p.then(
        () => null,
        (e: unknown) => e,
      ),
    );
    controller.abort();
    for (const e of await Promise.all(calls)) expect(isAbortError(e)).toBe(true);
  });

  it('a call cancelled before it starts does not wait', async () => {
    const sleep = vi.fn(async () => {});
    const controller = new AbortController();
    controller.abort();
    const e = await createDemoExamGenerator({ sleep })
      .generate(questionRequest(), 0, controller.signal)
      .catch((x: unknown) => x);
    expect(isAbortError(e)).toBe(true);
    expect(sleep).not.toHaveBeenCalled();
  });

  it('a cancellation found right after the wait still ends with the abort error', async () => {
    const controller = new AbortController();
    const sleep = vi.fn(async () => controller.abort());
    const e = await createDemoLessonPlanGenerator({ sleep })
      .generateActivity(lessonPlanRequest(), 'mo_dau', 0, controller.signal)
      .catch((x: unknown) => x);
    expect(isAbortError(e)).toBe(true);
  });

  it('waits the default delays through the given sleep', async () => {
    const sleep = vi.fn(async () => {});
    const g = createDemoLessonPlanGenerator({ sleep });
    await g.generateOverview(lessonPlanRequest());
    await g.generateActivity(lessonPlanRequest(), 'van_dung', 0);
    await createDemoExamGenerator({ sleep }).generate(questionRequest(), 0);
    expect(sleep.mock.calls.map((c: unknown[]) => c[0])).toEqual([300, 600, 400]);
  });
});
