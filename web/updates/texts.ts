// What the update screens say, word for word.

export const BANNER_NAME = 'Cập nhật ứng dụng';
export const bannerVersion = (version: string) => `Có bản ${version}`;
export const bannerNotes = (notes: string) => ` — ${notes}`;
export const LATER = 'Để sau';

export const BLOCKING_TITLE = 'Cần cập nhật để tiếp tục';
export const blockingWithMinimum = (min: string, current: string) =>
  `Máy chủ yêu cầu bản ${min} trở lên; thầy cô đang dùng bản ${current}.`;
export const blockingWithoutMinimum = (current: string) =>
  `Bản ${current} không còn dùng được với máy chủ.`;
export const BLOCKING_SELF_UPDATE = 'Bấm Cập nhật để tải và cài bản mới.';
export const BLOCKING_DOWNLOAD = 'Bấm Tải bản mới để tải bộ cài.';
export const QUIT = 'Thoát';

export const DOWNLOADING_UNKNOWN = 'Đang tải…';
export const downloadingPercent = (percent: number) => `Đang tải ${percent}%`;
export const INSTALLING = 'Đang cài đặt…';
export const UPDATE = 'Cập nhật';
export const RETRY = 'Thử lại';
export const DOWNLOAD_NEW = 'Tải bản mới';

export const QUESTION_TITLE = 'Cập nhật khi chưa lưu?';
export const QUESTION_DESCRIPTION =
  'Thầy cô đang có thay đổi chưa lưu. App sẽ đóng và mở lại sau khi cập nhật.';
export const SAVE_THEN_UPDATE = 'Lưu rồi cập nhật';
export const UPDATE_WITHOUT_SAVING = 'Cập nhật không lưu';
export const CANCEL = 'Hủy';
export const SAVE_FAILED =
  'Chưa lưu được thay đổi. Hãy mở màn đang soạn và bấm Lưu nháp, hoặc chọn Cập nhật không lưu.';

export const VERSION_SECTION_NAME = 'Phiên bản ứng dụng';
export const versionLine = (version: string) => `Phiên bản ${version}`;
export const CHECK_FOR_UPDATES = 'Kiểm tra cập nhật';
export const CHECKING = 'Đang kiểm tra…';
export const UP_TO_DATE = 'Đang dùng bản mới nhất.';
export const CHECK_FAILED = 'Không kiểm tra được, thử lại sau.';
export const availableInSection = (version: string) =>
  `Có bản ${version} — đóng hộp này rồi bấm Cập nhật trên thanh báo đầu màn hình.`;
export const DOWNLOADING_IN_SECTION = 'Đang tải bản mới…';
