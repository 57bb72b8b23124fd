#pragma once
// The settings record: the key-value file in the application's data folder, read and
// written whole, each value kept as its JSON text.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/resources.h"
#include "shell/result.h"
#include "shell/shell.h"

namespace app {

class Store final : public Resource {
 public:
  // A stored value as its compact JSON text; shared, so a read hands it out without a copy.
  using Text = std::shared_ptr<const std::string>;

  Store(std::filesystem::path file, shell::Json defaults);

  // Reads the file. A file in UTF-16 (by its byte-order mark) or with damaged characters
  // is read with them mended (U+FFFD), its bytes copied aside (see aside_name: "utf16" when
  // nothing was lost, "corrupt" otherwise) and the file written again as UTF-8. A file that
  // is not a JSON object even so, is nested deeper than the JSON limit or is larger than
  // kMaxSettingsBytes is moved aside and the store starts from its defaults. Either loss is
  // kept for set_aside. Anything but a regular file (a folder, a device, a pipe) is an error
  // and stays where it is; opening never blocks. Each value is kept as the text it has in the
  // file: the file is checked whole but only split into its keys. Blocking.
  shell::Result<void> load();
  // Writes every entry to the file, atomically. Writes of one store never overlap. A store
  // that has grown beyond kMaxSettingsBytes is not written (it could not be read back).
  // Blocking: the store's thread.
  shell::Result<void> save();
  // Defaults given by a later opener: keys the store does not hold yet get them.
  void adopt_defaults(shell::Json defaults);

  // The rest are quick (no value is parsed or written out) and may run on any thread.
  Text get(const std::string& key) const;  // null when the key is not there
  void set(const std::string& key, const shell::Json& value);
  // `text` must be valid JSON within the JSON limit (checked by whoever took it in).
  void set_text(const std::string& key, std::string text);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);
  shell::Json keys() const;
  std::string values_text() const;   // a JSON array of the values
  std::string entries_text() const;  // a JSON array of [key, value] pairs
  std::size_t length() const;
  void clear();
  void reset();  // back to the defaults

  // What the last load lost and where the bytes as they were lie: the file moved away
  // (`replaced` empty), or the copy of a file read with characters replaced.
  struct SetAside {
    std::filesystem::path path;
    std::optional<std::size_t> replaced;
  };

  const std::filesystem::path& file() const { return file_; }
  // Nothing when the last load read the file without loss.
  std::optional<SetAside> set_aside() const;

 private:
  std::filesystem::path file_;
  std::map<std::string, Text> defaults_;
  mutable std::mutex data_mutex_;
  // Ordered by key, as the file has always been written.
  std::map<std::string, Text> data_;
  std::optional<SetAside> set_aside_;
  std::mutex write_mutex_;
};

// The largest settings file read or written.
inline constexpr std::size_t kMaxSettingsBytes = 256u * 1024u * 1024u;

// Where the bytes of a settings file are set aside: beside it, named after it with a dot,
// `kind`, a dash and the time (UTC), e.g. "settings.json.corrupt-20250107T093015Z".
std::filesystem::path aside_name(const std::filesystem::path& file, std::string_view kind);

// Room for `size` bytes in `text`. A large buffer is mapped afresh and filling it page by
// page costs more than the copy itself; asked in large pages it does not.
void reserve_large(std::string& text, std::size_t size);

// The folder of the program's data: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when XDG_DATA_HOME is unset or not absolute.
std::filesystem::path app_data_dir(const std::string& identifier);
// The same under $XDG_CACHE_HOME, or ~/.cache.
std::filesystem::path app_cache_dir(const std::string& name);

}  // namespace app
