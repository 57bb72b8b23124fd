#include "export/write_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace app {

namespace {

// What FAT, exFAT and NTFS drives (USB sticks, Windows shares) refuse in a name, besides the
// control characters.
constexpr std::string_view kRefusedCharacters = R"("*:<>?\|)";

// The refused characters of `name`, each once, e.g. `ký tự "*", "?"`; empty when none.
std::string refused_characters(std::string_view name) {
  std::string listed;
  for (char c : kRefusedCharacters) {
    if (name.find(c) == std::string_view::npos) continue;
    listed += (listed.empty() ? "ký tự \"" : ", \"") + std::string(1, c) + "\"";
  }
  bool control = false;
  for (char c : name) control |= static_cast<unsigned char>(c) < 0x20;
  if (control) listed += listed.empty() ? "ký tự điều khiển" : " và ký tự điều khiển";
  return listed;
}

bool folder_exists(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string name_refused(const std::string& characters) {
  if (characters.empty()) {
    return "ổ đĩa không nhận một ký tự trong tên file; hãy đặt tên khác chỉ gồm chữ, số và "
           "dấu cách";
  }
  return "ổ đĩa không nhận " + characters + " trong tên file; hãy đặt tên khác không có ký tự đó";
}

}  // namespace

std::string write_failure_reason(int err, const std::filesystem::path& file) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      if (!folder_exists(file)) {
        return "thư mục lưu không còn nữa (ổ đĩa có thể đã được rút ra); hãy cắm lại ổ hoặc "
               "chọn thư mục khác";
      }
      // The folder is there: a drive that refuses a character says it did not find the name.
      if (auto characters = refused_characters(file.filename().native()); !characters.empty()) {
        return name_refused(characters);
      }
      break;
    case EINVAL:
    case EILSEQ:
      return name_refused(refused_characters(file.filename().native()));
    case ENAMETOOLONG:
      return "tên file quá dài; hãy đặt tên ngắn hơn";
    case ENOSPC:
    case EDQUOT:
      return "ổ đĩa đã đầy; hãy xoá bớt file trên ổ hoặc lưu vào ổ khác";
    case EACCES:
    case EPERM:
      return "tài khoản này không có quyền ghi vào thư mục đó; hãy chọn thư mục khác, chẳng "
             "hạn thư mục Tài liệu";
    case EROFS:
      return "ổ đĩa chỉ cho đọc, không cho ghi; hãy tắt khoá chống ghi của ổ hoặc lưu vào ổ "
             "khác";
    default:
      break;
  }
  return "hệ thống báo lỗi " + std::to_string(err) + " (" + std::strerror(err) +
         "); hãy thử lại hoặc lưu vào thư mục khác";
}

}  // namespace app
