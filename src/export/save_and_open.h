#pragma once
// Saving a Word document the page built: the save dialog's settings, the rule that only
// .docx files are written, the write itself and the answer. Free of any platform: the
// dialog and the opener come through a SavePlatform (GTK + GIO in gtk_save_platform.cpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/commands.h"
#include "shell/shell.h"

namespace app {

// The largest document the command takes. The page sends one JSON number per byte, up to
// four characters each ("255,"), in a message of at most 64 MiB; the page refuses larger
// documents itself, with the same words.
inline constexpr std::size_t kMaxDocxBytes = 15u * 1024u * 1024u;
inline constexpr char kDocxTooLarge[] = "tài liệu lớn hơn 15 MiB";

inline constexpr char kSaveDialogTitle[] = "Lưu file Word";
inline constexpr char kDocxFilterName[] = "Tài liệu Word";
inline constexpr char kDocxExtension[] = "docx";

inline constexpr char kOnlyDocx[] = "chỉ lưu được file .docx";
inline constexpr char kDocxExists[] = "file .docx cùng tên đã tồn tại";

struct SaveDialogRequest {
  std::string title;
  std::string filter_name;
  std::string extension;  // the filter's one extension, without the full stop
  std::string proposed_name;
  std::optional<std::string> start_dir;  // only an existing folder
};

// The system's side of a save: the dialog and the default application.
class SavePlatform {
 public:
  virtual ~SavePlatform() = default;
  // Shows the save dialog and waits for the choice: the chosen path, nothing when the
  // dialog was closed without one, or the failure. Blocks; never on the main thread.
  virtual shell::Result<std::optional<std::filesystem::path>> choose(
      const SaveDialogRequest& request) = 0;
  // Hands the file to the default application of its type: nothing when that worked,
  // otherwise the failure's text. Any thread.
  virtual std::optional<std::string> open(const std::filesystem::path& file) = 0;
};

// GTK's file chooser, shown on the main thread through the App's post, and GIO's opener.
std::unique_ptr<SavePlatform> make_gtk_save_platform(shell::App* app);

// Where a document will be written. `appended` marks a path that got ".docx" added, which
// must be created new: nothing may stand there yet but the empty claim an interrupted save
// of an earlier version left (an empty file with that save's temporary file beside it).
struct DocxTarget {
  std::filesystem::path path;
  bool appended = false;
};

// The chosen path, or the path with ".docx" put on it; one of the two texts above when
// the name has another extension, or when the appended name is already taken.
shell::Result<DocxTarget> ensure_docx_path(const std::filesystem::path& chosen);

// The name the dialog proposes: the last component of the page's suggestion only, so a
// suggestion cannot steer the dialog into another folder.
std::string proposed_file_name(std::string_view suggested);

// A temporary file of a save untouched this long, and not locked, was left by a save that
// was cut short.
inline constexpr std::chrono::seconds kAbandonedTempAge = std::chrono::hours(1);

// Writes the document without ever leaving half of it: a temporary file beside the
// target, flushed to disk, then renamed to the target. An appended target is only ever
// created by that rename, which fails when something took the name meanwhile (no link
// followed). Temporary files that interrupted saves into the folder left, of any document,
// go first once abandoned (above); one that another save is still writing stays, whatever
// the file system. On failure nothing of ours is left behind and an existing document is
// untouched.
shell::Result<void> write_document(const DocxTarget& target, std::span<const std::uint8_t> bytes);

// A path as page text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The whole command after its arguments were read: dialog, checks, write and opening.
// The answer is {path, opened, openError} in that order, or the failure's text.
shell::Result<shell::OrderedJson> save_and_open(const SaveAndOpenDocxArgs& args,
                                                SavePlatform& platform);

}  // namespace app
