// Offline lesson plans from built-in templates, after a short pause so the page behaves as
// it does with the service.
import { sleep as defaultSleep } from '../core/abort';
import { seriesLabel } from '../core/education/vocabularies';
import type {
  ActivityKey,
  LessonPlanActivity,
  LessonPlanOverview,
  LessonPlanRequest,
} from '../lesson-plan/records';
import { STEP_KEYS } from '../lesson-plan/records';
import { parseMarkdownLite } from '../richdoc/markup';
import { demoWait, type Sleep } from './demo-wait';
import type { LessonPlanGenerator } from './generators';

export interface DemoLessonPlanSettings {
  delays?: { overview?: number; activity?: number };
  sleep?: Sleep;
}

/** The lesson whose first variants come from its own worked set. */
export const SPECIFIC_LESSON_ID = 'KNTT-T12-C1-B-1';

export const DEMO_OVERVIEW_MARKUP = Object.freeze({
  competencies: [
    '**Năng lực chung:**',
    '- Tự chủ và tự học: tự giác hoàn thành nhiệm vụ được giao.',
    '- Giao tiếp và hợp tác: trao đổi, thảo luận hiệu quả trong nhóm.',
    '- Giải quyết vấn đề và sáng tạo: phát hiện và giải quyết vấn đề trong tình huống mới.',
    '**Năng lực đặc thù (năng lực toán học):**',
    '- Tư duy và lập luận toán học.',
    '- Mô hình hóa toán học.',
    '- Giao tiếp toán học.',
  ].join('\n'),
  qualities: [
    '- Chăm chỉ: tích cực tham gia các hoạt động học tập.',
    '- Trách nhiệm: hoàn thành nhiệm vụ cá nhân và nhóm.',
    '- Trung thực: báo cáo đúng kết quả làm được.',
  ].join('\n'),
  equipment: [
    '**Giáo viên:** SGK, kế hoạch bài dạy, máy chiếu, phiếu học tập.',
    '**Học sinh:** SGK, vở ghi, đồ dùng học tập.',
  ].join('\n'),
});

interface TemplateInput {
  title: string;
  book: string;
  outcomes: string[];
  method: string;
  tools: string[];
}

/** [gv_hs, du_kien] of the four steps, in step order. */
type StepTexts = [[string, string], [string, string], [string, string], [string, string]];

interface ActivityTexts {
  muc_tieu: string;
  noi_dung: string;
  san_pham: string;
  steps: StepTexts;
}

type Template = (x: TemplateInput) => ActivityTexts;

const methodLine = (x: TemplateInput) => `Phương pháp, kỹ thuật: ${x.method}.`;
const outcomeList = (x: TemplateInput) => x.outcomes.map((o) => `\n- ${o}`).join('');
const toolsSentence = (x: TemplateInput) =>
  x.tools.length > 0 ? `\nHS sử dụng ${x.tools.join(', ')} để khám phá và kiểm chứng.` : '';

const GENERIC: Record<ActivityKey, [Template, Template]> = {
  mo_dau: [
    (x) => ({
      muc_tieu: `Tạo hứng thú, huy động kiến thức đã học có liên quan và làm nảy sinh nhu cầu tìm hiểu nội dung **${x.title}**.`,
      noi_dung: `${methodLine(x)}\nHS tham gia tình huống mở đầu do GV đưa ra và trả lời câu hỏi gợi mở liên quan đến bài học.`,
      san_pham: 'Câu trả lời của HS; các dự đoán ban đầu về vấn đề cần giải quyết.',
      steps: [
        [
          `**GV** giới thiệu tình huống mở đầu, tổ chức theo hình thức ${x.method.toLowerCase()} và nêu câu hỏi.\n**HS** nhận nhiệm vụ.`,
          'HS nắm được yêu cầu của nhiệm vụ.',
        ],
        [
          'HS suy nghĩ, trao đổi và ghi lại câu trả lời.\nGV quan sát, hỗ trợ khi cần.',
          'Câu trả lời ghi trên phiếu hoặc bảng nhóm.',
        ],
        [
          'GV mời 1–2 HS trình bày.\nHS khác nhận xét, bổ sung.',
          'Các ý kiến được trình bày trước lớp.',
        ],
        [
          `GV nhận xét, đánh giá và dẫn dắt vào bài: ${x.title}.`,
          'HS xác định được vấn đề cần tìm hiểu trong bài.',
        ],
      ],
    }),
    (x) => ({
      muc_tieu: `Kết nối trải nghiệm thực tế của HS với nội dung **${x.title}**.`,
      noi_dung: `${methodLine(x)}\nHS nêu những hiện tượng, tình huống quen thuộc trong đời sống có liên quan đến bài học.`,
      san_pham: 'Danh sách tình huống thực tế do HS nêu.',
      steps: [
        [
          '**GV** chiếu một số hình ảnh thực tế và yêu cầu HS nêu điểm chung.\n**HS** quan sát, nhận nhiệm vụ.',
          'HS hiểu yêu cầu quan sát.',
        ],
        ['HS thảo luận theo cặp, ghi lại nhận xét.', 'Nhận xét của từng cặp.'],
        ['Một số cặp chia sẻ trước lớp.', 'Các tình huống thực tế được liệt kê trên bảng.'],
        [
          'GV tổng hợp ý kiến và nêu câu hỏi dẫn vào bài mới.',
          'HS có nhu cầu tìm hiểu nội dung mới.',
        ],
      ],
    }),
  ],
  hinh_thanh: [
    (x) => ({
      muc_tieu: `HS đạt được các yêu cầu sau của **${x.title}**:${outcomeList(x)}`,
      noi_dung: `${methodLine(x)}\nHS nghiên cứu SGK ${x.book}, thực hiện các hoạt động khám phá và rút ra kiến thức mới.`,
      san_pham: 'Phiếu học tập hoàn chỉnh; kiến thức trọng tâm ghi trong vở.',
      steps: [
        [
          '**GV** chia nhóm, phát phiếu học tập và nêu nhiệm vụ khám phá.\n**HS** nhận nhiệm vụ theo nhóm.',
          'Các nhóm nắm được nhiệm vụ.',
        ],
        [
          `Các nhóm đọc SGK, thảo luận và hoàn thành phiếu học tập.${toolsSentence(x)}\nGV theo dõi, gợi ý nhóm gặp khó khăn.`,
          'Phiếu học tập của các nhóm.',
        ],
        [
          'Đại diện nhóm trình bày kết quả.\nCác nhóm khác nhận xét, bổ sung.',
          'Kết quả thảo luận của các nhóm.',
        ],
        ['GV chính xác hóa kiến thức và nêu ví dụ minh họa.', 'HS ghi nhận kiến thức trọng tâm.'],
      ],
    }),
    (x) => ({
      muc_tieu: `Hình thành kiến thức mới của **${x.title}**:${outcomeList(x)}`,
      noi_dung: `${methodLine(x)}\nHS trả lời chuỗi câu hỏi gợi mở của GV để phát hiện kiến thức mới.`,
      san_pham: 'Câu trả lời của HS và kết luận chung của lớp.',
      steps: [
        [
          '**GV** nêu chuỗi câu hỏi gợi mở.\n**HS** lắng nghe, nhận nhiệm vụ.',
          'HS nắm được các câu hỏi.',
        ],
        [
          `HS suy nghĩ cá nhân rồi trao đổi với bạn bên cạnh.${toolsSentence(x)}`,
          'Câu trả lời của HS.',
        ],
        ['GV gọi HS trả lời từng câu hỏi; HS khác bổ sung.', 'Các câu trả lời được thống nhất.'],
        ['GV kết luận, HS ghi bài.', 'Nội dung kiến thức mới trong vở HS.'],
      ],
    }),
  ],
  luyen_tap: [
    (x) => ({
      muc_tieu: 'Củng cố, vận dụng trực tiếp kiến thức vừa học để giải các bài tập cơ bản.',
      noi_dung: `${methodLine(x)}\nHS giải các bài tập trong SGK ${x.book} và phiếu bài tập.`,
      san_pham: 'Lời giải các bài tập của HS.',
      steps: [
        ['**GV** giao bài tập.\n**HS** nhận nhiệm vụ.', 'HS nắm được yêu cầu các bài tập.'],
        ['HS làm bài cá nhân, sau đó đối chiếu kết quả theo cặp.', 'Bài làm của HS.'],
        ['GV gọi HS lên bảng trình bày lời giải.', 'Lời giải trên bảng.'],
        ['GV nhận xét, chữa bài và lưu ý các lỗi thường gặp.', 'HS tự sửa lỗi trong bài làm.'],
      ],
    }),
    (x) => ({
      muc_tieu: 'Luyện tập kỹ năng vận dụng kiến thức qua hình thức thi đua giữa các nhóm.',
      noi_dung: `${methodLine(x)}\nCác nhóm thi đua giải nhanh và đúng các bài tập GV đưa ra.`,
      san_pham: 'Kết quả thi đua và lời giải của các nhóm.',
      steps: [
        [
          '**GV** phổ biến luật thi đua và chia nhóm.\n**HS** nhận nhiệm vụ.',
          'Các nhóm nắm được luật chơi.',
        ],
        ['Các nhóm giải bài tập trong thời gian quy định.', 'Lời giải của các nhóm.'],
        ['Các nhóm công bố đáp án; GV ghi điểm.', 'Bảng điểm thi đua.'],
        ['GV tổng kết, khen thưởng và chốt phương pháp giải.', 'HS nắm được phương pháp giải.'],
      ],
    }),
  ],
  van_dung: [
    (x) => ({
      muc_tieu: `Vận dụng kiến thức của **${x.title}** để giải quyết một vấn đề thực tiễn.`,
      noi_dung: `${methodLine(x)}\nHS giải quyết bài toán thực tế do GV đưa ra.`,
      san_pham: 'Bài giải bài toán thực tế của HS.',
      steps: [
        ['**GV** nêu bài toán thực tế.\n**HS** nhận nhiệm vụ.', 'HS hiểu bài toán cần giải quyết.'],
        [
          `HS thảo luận nhóm, lập mô hình toán học và giải.${toolsSentence(x)}`,
          'Bài giải của các nhóm.',
        ],
        [
          'Đại diện nhóm báo cáo; các nhóm khác phản biện.',
          'Các phương án giải quyết được trình bày.',
        ],
        ['GV nhận xét, đánh giá và giao nhiệm vụ tìm hiểu thêm ở nhà.', 'HS hoàn thiện bài giải.'],
      ],
    }),
    (x) => ({
      muc_tieu: `Mở rộng ứng dụng của **${x.title}** vào các lĩnh vực khác của đời sống.`,
      noi_dung: `${methodLine(x)}\nHS tìm hiểu và trình bày một ứng dụng của kiến thức đã học.`,
      san_pham: 'Sản phẩm trình bày của HS (bài viết, sơ đồ hoặc bài thuyết trình).',
      steps: [
        [
          '**GV** giao dự án nhỏ.\n**HS** nhận nhiệm vụ và phân công trong nhóm.',
          'Kế hoạch thực hiện của nhóm.',
        ],
        [`HS tìm hiểu tài liệu và chuẩn bị sản phẩm.${toolsSentence(x)}`, 'Sản phẩm của nhóm.'],
        ['Các nhóm trình bày sản phẩm.', 'Sản phẩm được trình bày trước lớp.'],
        ['GV đánh giá sản phẩm và tổng kết bài học.', 'HS tự đánh giá sản phẩm của nhóm.'],
      ],
    }),
  ],
};

const SPECIFIC: Record<ActivityKey, Template> = {
  mo_dau: (x) => ({
    muc_tieu:
      'Gợi động cơ tìm hiểu mối liên hệ giữa dấu của đạo hàm và sự tăng, giảm của hàm số qua một tình huống thực tế.',
    noi_dung: `${methodLine(x)}\nHS quan sát đồ thị độ cao của một chiếc khinh khí cầu theo thời gian và chỉ ra các khoảng thời gian nó bay lên, hạ xuống.`,
    san_pham: 'Các khoảng thời gian khinh khí cầu bay lên, hạ xuống do HS chỉ ra.',
    steps: [
      [
        `**GV** chiếu đồ thị độ cao của khinh khí cầu, tổ chức theo hình thức ${x.method.toLowerCase()} và nêu câu hỏi.\n**HS** nhận nhiệm vụ.`,
        'HS nắm được yêu cầu của nhiệm vụ.',
      ],
      ['HS quan sát đồ thị, trao đổi và ghi lại câu trả lời.', 'Các khoảng tăng, giảm của độ cao.'],
      ['GV mời HS trả lời; HS khác nhận xét.', 'Câu trả lời được thống nhất trước lớp.'],
      [
        'GV dẫn dắt: làm thế nào biết hàm số tăng hay giảm mà không cần vẽ đồ thị?',
        'HS nhận ra nhu cầu dùng đạo hàm để xét tính đơn điệu.',
      ],
    ],
  }),
  hinh_thanh: (x) => ({
    muc_tieu: `HS đạt được các yêu cầu sau của **${x.title}**:${outcomeList(x)}`,
    noi_dung: `${methodLine(x)}\nHS xét dấu đạo hàm của hàm số $y = x^2$ và liên hệ với sự tăng, giảm của hàm số; tìm điểm cực trị của hàm số $y = x^3 - 3x$.`,
    san_pham:
      'Bảng biến thiên của $y = x^2$; hàm số $y = x^3 - 3x$ đạt cực đại tại $x = -1$ và cực tiểu tại $x = 1$.',
    steps: [
      [
        '**GV** phát phiếu học tập với hai hàm số $y = x^2$ và $y = x^3 - 3x$.\n**HS** nhận nhiệm vụ theo nhóm.',
        'Các nhóm nắm được nhiệm vụ.',
      ],
      [
        `HS tính đạo hàm, xét dấu và lập bảng biến thiên.${toolsSentence(x)}`,
        "$y' = 2x$; $y' < 0$ khi $x < 0$ và $y' > 0$ khi $x > 0$.",
      ],
      [
        'Đại diện nhóm trình bày bảng biến thiên.',
        "$y' = 3x^2 - 3 = 0 \\Leftrightarrow x = \\pm 1$.",
      ],
      [
        "GV kết luận: nếu $f'(x) > 0$ trên khoảng $K$ thì hàm số đồng biến trên $K$; nếu $f'(x) < 0$ trên $K$ thì hàm số nghịch biến trên $K$.",
        'HS ghi nhận định lí và quy tắc tìm cực trị.',
      ],
    ],
  }),
  luyen_tap: (x) => ({
    muc_tieu: 'Củng cố cách xét tính đơn điệu và tìm cực trị của hàm số bằng đạo hàm.',
    noi_dung: `${methodLine(x)}\nHS xét tính đơn điệu và tìm cực trị của hàm số $y = x^3 - 6x^2 + 9x + 1$.`,
    san_pham:
      'Hàm số đồng biến trên $(-\\infty; 1)$ và $(3; +\\infty)$, nghịch biến trên $(1; 3)$.',
    steps: [
      ['**GV** giao bài tập.\n**HS** nhận nhiệm vụ.', 'HS nắm được yêu cầu bài tập.'],
      [
        'HS làm bài cá nhân rồi đối chiếu theo cặp.',
        "$y' = 3x^2 - 12x + 9 = 0 \\Leftrightarrow x = 1$ hoặc $x = 3$.",
      ],
      ['Một HS trình bày lời giải trên bảng.', 'Cực đại $y(1) = 5$, cực tiểu $y(3) = 1$.'],
      ['GV chữa bài và lưu ý các lỗi khi xét dấu.', 'HS tự sửa lỗi trong bài làm.'],
    ],
  }),
  van_dung: (x) => ({
    muc_tieu: 'Vận dụng đạo hàm để giải bài toán tối ưu trong thực tế.',
    noi_dung: `${methodLine(x)}\nTừ một tấm bìa hình vuông cạnh 12 cm, cắt bốn góc bốn hình vuông cạnh $x$ rồi gấp thành hộp không nắp; tìm $x$ để thể tích hộp lớn nhất.`,
    san_pham: 'Thể tích $V(x) = x(12 - 2x)^2$ lớn nhất bằng $128$ cm³ khi $x = 2$.',
    steps: [
      [
        '**GV** nêu bài toán chiếc hộp.\n**HS** nhận nhiệm vụ theo nhóm.',
        'HS hiểu bài toán cần giải quyết.',
      ],
      [
        `HS lập hàm thể tích và tìm giá trị lớn nhất trên $(0; 6)$.${toolsSentence(x)}`,
        "$V'(x) = 12x^2 - 96x + 144 = 0 \\Leftrightarrow x = 2$ hoặc $x = 6$.",
      ],
      ['Đại diện nhóm báo cáo kết quả.', 'Kích thước chiếc hộp có thể tích lớn nhất.'],
      ['GV nhận xét và giao bài tập tương tự về nhà.', 'HS hoàn thiện bài giải.'],
    ],
  }),
};

function activityFromTexts(t: ActivityTexts): LessonPlanActivity {
  return {
    muc_tieu: parseMarkdownLite(t.muc_tieu),
    noi_dung: parseMarkdownLite(t.noi_dung),
    san_pham: parseMarkdownLite(t.san_pham),
    steps: STEP_KEYS.map((key, i) => ({
      key,
      gv_hs: parseMarkdownLite(t.steps[i][0]),
      du_kien: parseMarkdownLite(t.steps[i][1]),
    })),
  };
}

/** The template texts of one demo activity, before conversion. */
export function demoActivityTexts(
  request: LessonPlanRequest,
  activity: ActivityKey,
  variant: number,
): ActivityTexts {
  const input: TemplateInput = {
    title: request.lesson.title,
    book: seriesLabel(request.bookSeries),
    outcomes: request.yccd.map((o) => o.text),
    method: request.methods[activity].label,
    tools: request.digitalTools.map((t) => t.label),
  };
  const parity = ((variant % 2) + 2) % 2;
  const template =
    request.lesson.id === SPECIFIC_LESSON_ID && parity === 0
      ? SPECIFIC[activity]
      : GENERIC[activity][parity];
  return template(input);
}

export function createDemoLessonPlanGenerator(
  settings: DemoLessonPlanSettings = {},
): LessonPlanGenerator {
  const overviewDelay = settings.delays?.overview ?? 300;
  const activityDelay = settings.delays?.activity ?? 600;
  const sleep = settings.sleep ?? defaultSleep;
  return {
    async generateOverview(_request, signal): Promise<LessonPlanOverview> {
      await demoWait(overviewDelay, sleep, signal);
      return {
        competencies: parseMarkdownLite(DEMO_OVERVIEW_MARKUP.competencies),
        qualities: parseMarkdownLite(DEMO_OVERVIEW_MARKUP.qualities),
        equipment: parseMarkdownLite(DEMO_OVERVIEW_MARKUP.equipment),
      };
    },
    async generateActivity(request, activity, variant, signal) {
      await demoWait(activityDelay, sleep, signal);
      return activityFromTexts(demoActivityTexts(request, activity, variant));
    },
  };
}
