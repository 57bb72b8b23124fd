// Every failure shown to the teacher is an AppError; the sentence on screen always comes
// from the one table below, never from the developer message.

export type ErrorCode =
  | 'VALIDATION_ERROR'
  | 'PROFILE_LOAD_FAILED'
  | 'PROFILE_SAVE_FAILED'
  | 'SHUTDOWN_FAILED'
  | 'GENERATION_FAILED'
  | 'DRAFT_SAVE_FAILED'
  | 'DRAFT_LOAD_FAILED'
  | 'DRAFT_NOT_FOUND'
  | 'EXPORT_FAILED'
  | 'EXPORT_BUILD_FAILED'
  | 'NETWORK_ERROR'
  | 'QUOTA_EXCEEDED'
  | 'RATE_LIMITED'
  | 'BUDGET_EXCEEDED'
  | 'LLM_TIMEOUT'
  | 'LLM_UNAVAILABLE'
  | 'GENERATION_INVALID'
  | 'SERVICE_REPLY_INVALID'
  | 'UNAUTHENTICATED'
  | 'TOKEN_EXPIRED'
  | 'SESSION_EXPIRED'
  | 'INVALID_CREDENTIALS'
  | 'EMAIL_TAKEN'
  | 'ACCOUNT_DISABLED'
  | 'INVALID_RESET_CODE'
  | 'GOOGLE_AUTH_FAILED'
  | 'AUTH_NOT_CONFIGURED'
  | 'APP_UPDATE_REQUIRED'
  | 'ACCOUNT_MISMATCH'
  | 'EXPORT_OPEN_FAILED';

export interface FieldDetail {
  field: string;
  rule: string;
}

export interface ErrorContext {
  requestId?: string;
  resetAt?: string;
  minVersion?: string;
  path?: string;
}

export interface AppErrorOptions {
  cause?: unknown;
  context?: ErrorContext;
}

export class AppError extends Error {
  readonly code: ErrorCode;
  readonly details: FieldDetail[];
  readonly context: ErrorContext;

  constructor(
    code: ErrorCode,
    message: string,
    details: FieldDetail[] = [],
    options: AppErrorOptions = {},
  ) {
    super(message, options.cause === undefined ? undefined : { cause: options.cause });
    this.name = 'AppError';
    this.code = code;
    this.details = details;
    this.context = options.context ?? {};
  }
}

export const DEFAULT_DOC_WORD = 'giáo án';

const SESSION_OVER = 'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.';

// {doc} is replaced by the document word.
const MESSAGES: Record<Exclude<ErrorCode, 'RATE_LIMITED' | 'EXPORT_OPEN_FAILED'>, string> = {
  VALIDATION_ERROR: 'Một số thông tin chưa hợp lệ. Kiểm tra các ô được đánh dấu.',
  PROFILE_LOAD_FAILED: 'Không đọc được hồ sơ đã lưu. Vui lòng thiết lập lại hồ sơ.',
  PROFILE_SAVE_FAILED: 'Không lưu được hồ sơ. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu hồ sơ lần nữa.',
  SHUTDOWN_FAILED: 'Chưa lưu xong dữ liệu nên chưa thể thoát. Thử đóng lại sau ít giây.',
  GENERATION_FAILED: 'Không soạn được phần này. Bấm Thử lại.',
  DRAFT_SAVE_FAILED: 'Không lưu được {doc}. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
  DRAFT_LOAD_FAILED: 'Một số {doc} đã lưu bị hỏng nên không hiển thị.',
  DRAFT_NOT_FOUND: 'Không tìm thấy {doc}.',
  EXPORT_FAILED:
    'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại.',
  EXPORT_BUILD_FAILED:
    'Không dựng được file Word từ nội dung hiện tại. Thử xuất lại; nếu vẫn lỗi, hãy báo kèm tên bài.',
  NETWORK_ERROR: 'Không kết nối được máy chủ. Kiểm tra mạng rồi bấm Thử lại.',
  QUOTA_EXCEEDED: 'Đã hết lượt soạn hôm nay. Lượt mới có lúc 0 giờ.',
  BUDGET_EXCEEDED: 'Hệ thống đang quá tải, vui lòng thử lại sau.',
  LLM_TIMEOUT: 'AI phản hồi quá lâu, bấm Thử lại.',
  LLM_UNAVAILABLE: 'Dịch vụ AI tạm gián đoạn, bấm Thử lại.',
  GENERATION_INVALID: 'Chưa soạn được phần này, bấm Thử lại.',
  // A sign-in or account reply of the wrong shape: no lesson-plan wording where it shows.
  SERVICE_REPLY_INVALID: 'Máy chủ trả về dữ liệu không hợp lệ. Thử lại sau ít phút.',
  UNAUTHENTICATED: SESSION_OVER,
  TOKEN_EXPIRED: SESSION_OVER,
  SESSION_EXPIRED: SESSION_OVER,
  INVALID_CREDENTIALS: 'Email hoặc mật khẩu không đúng.',
  EMAIL_TAKEN: 'Email này đã có tài khoản. Hãy đăng nhập hoặc dùng Quên mật khẩu.',
  ACCOUNT_DISABLED: 'Tài khoản đang bị khoá. Vui lòng liên hệ hỗ trợ.',
  INVALID_RESET_CODE: 'Mã không đúng hoặc đã hết hạn. Kiểm tra lại mail hoặc gửi mã mới.',
  GOOGLE_AUTH_FAILED: 'Chưa hoàn tất đăng nhập Google. Thử lại.',
  AUTH_NOT_CONFIGURED: 'Máy chủ chưa hỗ trợ chức năng này.',
  APP_UPDATE_REQUIRED: 'Cần cập nhật app lên bản mới để tiếp tục.',
  // A re-login under the expired dialog that brought another account than the one on screen.
  ACCOUNT_MISMATCH:
    'Đây là một tài khoản khác. Hãy đăng nhập đúng tài khoản đang dùng, hoặc bấm Đăng xuất (bỏ phần chưa lưu).',
};

/** Every code the page raises, in table order. */
export const ERROR_CODES: readonly ErrorCode[] = [
  ...(Object.keys(MESSAGES) as ErrorCode[]),
  'RATE_LIMITED',
  'EXPORT_OPEN_FAILED',
];

const UTC7_MS = 7 * 60 * 60 * 1000;

// An ISO date and time without an offset: the service means UTC, but Date.parse would take
// the machine's zone.
const NO_OFFSET = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)$/;

/** Unlock time of a rate limit, HH:MM in UTC+7 regardless of the machine's zone. */
export function formatUnlockTime(resetAt: string | undefined): string {
  const utc = resetAt?.replace(NO_OFFSET, '$1T$2Z');
  const t = utc === undefined ? NaN : Date.parse(utc);
  if (Number.isNaN(t)) return 'ít phút';
  const d = new Date(t + UTC7_MS);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
}

function sentence(code: string, context: ErrorContext, doc: string): string | undefined {
  if (code === 'RATE_LIMITED') {
    return context.resetAt === undefined
      ? 'Thao tác quá nhanh, thử lại sau ít giây.'
      : `Tạm khoá do thử quá nhiều lần. Thử lại sau ${formatUnlockTime(context.resetAt)}.`;
  }
  if (code === 'EXPORT_OPEN_FAILED') {
    return `Đã lưu file nhưng không mở được bằng Word: ${context.path ?? ''}`.trim();
  }
  // Codes can come from outside (the service, stored data): "constructor" is not a code.
  if (!Object.hasOwn(MESSAGES, code)) return undefined;
  return (MESSAGES as Record<string, string>)[code].replaceAll('{doc}', doc);
}

/** The teacher's sentence for an error; `doc` is the document word ("đề kiểm tra" for exams). */
export function messageFor(error: AppError, doc: string = DEFAULT_DOC_WORD): string {
  return sentence(error.code, error.context, doc) ?? '';
}

/**
 * The table's sentence for a specific code; a plain generation failure or a missing code
 * reads as the caller's own fallback.
 */
export function messageForCode(code: string | null | undefined, fallback: string): string {
  if (!code || code === 'GENERATION_FAILED') return fallback;
  return sentence(code, {}, DEFAULT_DOC_WORD) ?? fallback;
}

export function errorCodeOf(failure: unknown): ErrorCode {
  return failure instanceof AppError ? failure.code : 'GENERATION_FAILED';
}

export function isAppError(failure: unknown): failure is AppError {
  return failure instanceof AppError;
}
