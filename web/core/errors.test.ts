import { describe, expect, it } from 'vitest';
import {
  AppError,
  ERROR_CODES,
  errorCodeOf,
  formatUnlockTime,
  messageFor,
  messageForCode,
  type ErrorCode,
} from './errors';

describe('messageFor', () => {
  it('has a non-empty sentence for every code, none showing the developer message', () => {
    expect(ERROR_CODES).toHaveLength(30);
    for (const code of ERROR_CODES) {
      const text = messageFor(new AppError(code, 'dev-only text'));
      expect(text, code).not.toBe('');
      expect(text, code).not.toContain('dev-only');
      expect(text, code).not.toContain('{doc}');
    }
  });

  it.each<[ErrorCode, string | undefined, string]>([
    ['DRAFT_LOAD_FAILED', undefined, 'Một số giáo án đã lưu bị hỏng nên không hiển thị.'],
    ['DRAFT_LOAD_FAILED', 'đề kiểm tra', 'Một số đề kiểm tra đã lưu bị hỏng nên không hiển thị.'],
    ['DRAFT_NOT_FOUND', 'đề kiểm tra', 'Không tìm thấy đề kiểm tra.'],
    [
      'DRAFT_SAVE_FAILED',
      undefined,
      'Không lưu được giáo án. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    ],
    ['GENERATION_FAILED', undefined, 'Không soạn được phần này. Bấm Thử lại.'],
    ['TOKEN_EXPIRED', undefined, 'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.'],
    ['UNAUTHENTICATED', undefined, 'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.'],
    ['EXPORT_OPEN_FAILED', undefined, 'Đã lưu file nhưng không mở được bằng Word:'],
    ['VALIDATION_ERROR', undefined, 'Một số thông tin chưa hợp lệ. Kiểm tra các ô được đánh dấu.'],
    [
      'PROFILE_LOAD_FAILED',
      undefined,
      'Không đọc được hồ sơ đã lưu. Vui lòng thiết lập lại hồ sơ.',
    ],
    [
      'PROFILE_SAVE_FAILED',
      undefined,
      'Không lưu được hồ sơ. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu hồ sơ lần nữa.',
    ],
    [
      'SHUTDOWN_FAILED',
      undefined,
      'Chưa lưu xong dữ liệu nên chưa thể thoát. Thử đóng lại sau ít giây.',
    ],
    [
      'DRAFT_SAVE_FAILED',
      'đề kiểm tra',
      'Không lưu được đề kiểm tra. Kiểm tra dung lượng ổ đĩa rồi bấm Lưu nháp lần nữa.',
    ],
    ['DRAFT_NOT_FOUND', undefined, 'Không tìm thấy giáo án.'],
    [
      'EXPORT_FAILED',
      undefined,
      'Không ghi được file. Chọn thư mục khác hoặc đóng file đang mở trong Word rồi thử lại.',
    ],
    [
      'EXPORT_BUILD_FAILED',
      undefined,
      'Không dựng được file Word từ nội dung hiện tại. Thử xuất lại; nếu vẫn lỗi, hãy báo kèm tên bài.',
    ],
    ['NETWORK_ERROR', undefined, 'Không kết nối được máy chủ. Kiểm tra mạng rồi bấm Thử lại.'],
    ['QUOTA_EXCEEDED', undefined, 'Đã hết lượt soạn hôm nay. Lượt mới có lúc 0 giờ.'],
    ['BUDGET_EXCEEDED', undefined, 'Hệ thống đang quá tải, vui lòng thử lại sau.'],
    ['LLM_TIMEOUT', undefined, 'AI phản hồi quá lâu, bấm Thử lại.'],
    ['LLM_UNAVAILABLE', undefined, 'Dịch vụ AI tạm gián đoạn, bấm Thử lại.'],
    ['GENERATION_INVALID', undefined, 'Chưa soạn được phần này, bấm Thử lại.'],
    [
      'SERVICE_REPLY_INVALID',
      undefined,
      'Máy chủ trả về dữ liệu không hợp lệ. Thử lại sau ít phút.',
    ],
    ['SESSION_EXPIRED', undefined, 'Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.'],
    ['INVALID_CREDENTIALS', undefined, 'Email hoặc mật khẩu không đúng.'],
    ['EMAIL_TAKEN', undefined, 'Email này đã có tài khoản. Hãy đăng nhập hoặc dùng Quên mật khẩu.'],
    ['ACCOUNT_DISABLED', undefined, 'Tài khoản đang bị khoá. Vui lòng liên hệ hỗ trợ.'],
    [
      'INVALID_RESET_CODE',
      undefined,
      'Mã không đúng hoặc đã hết hạn. Kiểm tra lại mail hoặc gửi mã mới.',
    ],
    ['GOOGLE_AUTH_FAILED', undefined, 'Chưa hoàn tất đăng nhập Google. Thử lại.'],
    ['AUTH_NOT_CONFIGURED', undefined, 'Máy chủ chưa hỗ trợ chức năng này.'],
    ['APP_UPDATE_REQUIRED', undefined, 'Cần cập nhật app lên bản mới để tiếp tục.'],
  ])('%s with document word %s', (code, doc, expected) => {
    expect(messageFor(new AppError(code, 'x'), doc)).toBe(expected);
  });

  it.each([
    [{ resetAt: '2026-05-01T07:05:00Z' }, 'Tạm khoá do thử quá nhiều lần. Thử lại sau 14:05.'],
    [{ resetAt: '2026-05-01T17:30:00.000Z' }, 'Tạm khoá do thử quá nhiều lần. Thử lại sau 00:30.'],
    [{ resetAt: 'ngày mai' }, 'Tạm khoá do thử quá nhiều lần. Thử lại sau ít phút.'],
    [{}, 'Thao tác quá nhanh, thử lại sau ít giây.'],
  ])('RATE_LIMITED with context %j', (context, expected) => {
    expect(messageFor(new AppError('RATE_LIMITED', 'x', [], { context }))).toBe(expected);
  });

  it('puts the saved path after the export-open sentence', () => {
    const e = new AppError('EXPORT_OPEN_FAILED', 'x', [], {
      context: { path: '/home/gv/Bai1.docx' },
    });
    expect(messageFor(e)).toBe('Đã lưu file nhưng không mở được bằng Word: /home/gv/Bai1.docx');
  });
});

describe('formatUnlockTime', () => {
  it.each([
    ['2026-05-01T07:05:00Z', '14:05'],
    ['2026-05-01T16:59:59Z', '23:59'],
    ['2026-05-01T10:00:00+07:00', '10:00'],
    ['2026-05-01T10:00:00-0200', '19:00'],
    // The service's times are UTC, also when it leaves the offset out.
    ['2026-05-01T07:05:00', '14:05'],
    ['2026-05-01T07:05', '14:05'],
    ['2026-05-01 07:05:00.250', '14:05'],
    ['2026-05-01', '07:00'],
    [undefined, 'ít phút'],
    ['', 'ít phút'],
  ])('%s → %s, whatever the zone of the machine', (resetAt, expected) => {
    const saved = process.env.TZ;
    try {
      for (const zone of ['Pacific/Kiritimati', 'America/Los_Angeles', 'UTC']) {
        process.env.TZ = zone;
        expect(formatUnlockTime(resetAt)).toBe(expected);
      }
    } finally {
      if (saved === undefined) delete process.env.TZ;
      else process.env.TZ = saved;
    }
  });
});

describe('messageForCode', () => {
  it.each([
    ['GENERATION_FAILED', 'Chưa soạn được câu này.'],
    ['', 'Chưa soạn được câu này.'],
    [undefined, 'Chưa soạn được câu này.'],
    [null, 'Chưa soạn được câu này.'],
    ['LLM_TIMEOUT', 'AI phản hồi quá lâu, bấm Thử lại.'],
    ['DRAFT_NOT_FOUND', 'Không tìm thấy giáo án.'],
    ['NOT_A_CODE', 'Chưa soạn được câu này.'],
    ['constructor', 'Chưa soạn được câu này.'],
    ['__proto__', 'Chưa soạn được câu này.'],
  ])('%s', (code, expected) => {
    expect(messageForCode(code, 'Chưa soạn được câu này.')).toBe(expected);
  });
});

describe('AppError and errorCodeOf', () => {
  it('carries code, details, context and cause, and is named AppError', () => {
    const cause = new TypeError('boom');
    const e = new AppError('VALIDATION_ERROR', 'bad', [{ field: 'email', rule: 'required' }], {
      cause,
      context: { requestId: 'r1' },
    });
    expect(e).toBeInstanceOf(Error);
    expect(e.name).toBe('AppError');
    expect(e.details).toEqual([{ field: 'email', rule: 'required' }]);
    expect(e.context.requestId).toBe('r1');
    expect(e.cause).toBe(cause);
    expect(new AppError('NETWORK_ERROR', 'x')).toMatchObject({ details: [], context: {} });
  });

  it.each([
    [new AppError('QUOTA_EXCEEDED', 'x'), 'QUOTA_EXCEEDED'],
    [new Error('plain'), 'GENERATION_FAILED'],
    ['text failure', 'GENERATION_FAILED'],
    [undefined, 'GENERATION_FAILED'],
  ])('errorCodeOf(%s)', (failure, code) => {
    expect(errorCodeOf(failure)).toBe(code);
  });
});
