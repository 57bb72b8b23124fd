// The fixed frame of a lesson plan: its four activities, the four steps of each, and the
// code tables the teacher picks from on the configuration panel.
import type { ActivityKey, CodeLabel, StepKey } from './records';

export interface LessonActivity {
  key: ActivityKey;
  /** Heads the activity in the preview and the Word document. */
  title: string;
  /** Labels the activity's method selector on the panel. */
  short: string;
}

/** In the order of generation, preview and Word document. */
export const LESSON_ACTIVITIES: readonly LessonActivity[] = Object.freeze([
  { key: 'mo_dau', title: 'Hoạt động 1: Mở đầu', short: 'Mở đầu' },
  {
    key: 'hinh_thanh',
    title: 'Hoạt động 2: Hình thành kiến thức mới',
    short: 'Hình thành kiến thức',
  },
  { key: 'luyen_tap', title: 'Hoạt động 3: Luyện tập', short: 'Luyện tập' },
  { key: 'van_dung', title: 'Hoạt động 4: Vận dụng', short: 'Vận dụng' },
] as const);

export interface LessonStep {
  key: StepKey;
  label: string;
}

export const LESSON_STEPS: readonly LessonStep[] = Object.freeze([
  { key: 'chuyen_giao', label: 'Bước 1: Chuyển giao nhiệm vụ' },
  { key: 'thuc_hien', label: 'Bước 2: Thực hiện nhiệm vụ' },
  { key: 'bao_cao', label: 'Bước 3: Báo cáo, thảo luận' },
  { key: 'ket_luan', label: 'Bước 4: Kết luận, nhận định' },
] as const);

/** The step's label; a key the frame does not know prints (and counts) nothing. */
export function stepLabelOrEmpty(key: string): string {
  return LESSON_STEPS.find((s) => s.key === key)?.label ?? '';
}

/** Codes of the national digital-competence frame. */
export const DIGITAL_COMPETENCIES: readonly CodeLabel[] = Object.freeze([
  { code: '1.1', label: 'Tra cứu thông tin' },
  { code: '1.2', label: 'Đánh giá dữ liệu và thông tin' },
  { code: '2.1', label: 'Tương tác số' },
  { code: '2.4', label: 'Hợp tác qua công nghệ số' },
  { code: '3.1', label: 'Phát triển nội dung số' },
  { code: '5.2', label: 'Giải quyết vấn đề kỹ thuật' },
] as const);

export const DIGITAL_TOOLS: readonly CodeLabel[] = Object.freeze([
  { code: 'geogebra', label: 'GeoGebra' },
  { code: 'phet', label: 'PhET Simulation' },
  { code: 'padlet', label: 'Padlet' },
  { code: 'kahoot', label: 'Kahoot' },
  { code: 'canva', label: 'Canva' },
  { code: 'ai_assistant', label: 'Trợ lý AI (ChatGPT/Gemini)' },
] as const);

/** The first entry is also the method of an activity whose code is missing or unknown. */
export const TEACHING_METHODS: readonly CodeLabel[] = Object.freeze([
  { code: 'tro_choi', label: 'Trò chơi' },
  { code: 'dam_thoai', label: 'Đàm thoại gợi mở' },
  { code: 'nhom_doi', label: 'Thảo luận nhóm đôi' },
  { code: 'giai_quyet_van_de', label: 'Dạy học giải quyết vấn đề' },
  { code: 'khan_trai_ban', label: 'Khăn trải bàn' },
  { code: 'manh_ghep', label: 'Mảnh ghép' },
  { code: 'tram', label: 'Dạy học theo trạm' },
  { code: 'so_do_tu_duy', label: 'Sơ đồ tư duy' },
  { code: 'hop_tac', label: 'Dạy học hợp tác (nhóm)' },
] as const);

export const DEFAULT_METHODS: Readonly<Record<ActivityKey, string>> = Object.freeze({
  mo_dau: 'tro_choi',
  hinh_thanh: 'dam_thoai',
  luyen_tap: 'nhom_doi',
  van_dung: 'giai_quyet_van_de',
});

export function findByCode<T extends CodeLabel>(list: readonly T[], code: string): T | undefined {
  return list.find((entry) => entry.code === code);
}

/** How a digital competency is shown everywhere: "1.1 Tra cứu thông tin". */
export function codeLabel(entry: CodeLabel): string {
  return `${entry.code} ${entry.label}`;
}

/** The entries for the codes, in the codes' order; codes without an entry are dropped. */
export function pickByCodes(list: readonly CodeLabel[], codes: readonly string[]): CodeLabel[] {
  const picked: CodeLabel[] = [];
  for (const code of codes) {
    const entry = findByCode(list, code);
    if (entry) picked.push({ code: entry.code, label: entry.label });
  }
  return picked;
}
