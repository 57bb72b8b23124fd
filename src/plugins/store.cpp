#include "plugins/store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lib/atomic_file.h"
#include "lib/utf8.h"
#include "shell/json_limits.h"
#include "shell/json_members.h"

namespace app {

namespace fs = std::filesystem;
using shell::Json;

std::filesystem::path aside_name(const std::filesystem::path& file, std::string_view kind) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  fs::path base = file;
  base += "." + std::string(kind) + "-" + stamp;
  fs::path candidate = base;
  std::error_code ec;
  for (int n = 2; fs::exists(candidate, ec); ++n) {
    candidate = base;
    candidate += "-" + std::to_string(n);
  }
  return candidate;
}

std::filesystem::path app_data_dir(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / identifier;
  const char* home = std::getenv("HOME");
  return fs::path(home && home[0] ? home : "/") / ".local" / "share" / identifier;
}

std::filesystem::path app_cache_dir(const std::string& name) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / name;
  const char* home = std::getenv("HOME");
  return fs::path(home && home[0] ? home : "/") / ".cache" / name;
}

void reserve_large(std::string& text, std::size_t size) {
  text.reserve(size);
  constexpr std::uintptr_t kLarge = 2u << 20;
  auto begin = (reinterpret_cast<std::uintptr_t>(text.data()) + kLarge - 1) & ~(kLarge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

Store::Text text_of(const Json& value) {
  return std::make_shared<const std::string>(
      value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::map<std::string, Store::Text> texts_of(const Json& object) {
  std::map<std::string, Store::Text> texts;
  for (auto& [k, v] : object.items()) texts[k] = text_of(v);
  return texts;
}

// A key as JSON text, quoted and escaped.
std::string quoted(const std::string& key) {
  return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Store::Text shared_copy(std::string_view text) {
  std::string copy;
  reserve_large(copy, text.size());
  copy.append(text);
  return std::make_shared<const std::string>(std::move(copy));
}

// The entries of a settings text, when it is one JSON object within the depth limit.
std::optional<std::vector<shell::JsonMember>> object_members(std::string_view json) {
  if (!shell::json_text_within_depth(json)) return std::nullopt;
  auto members = shell::json_object_members(json);
  if (!members) return std::nullopt;
  return std::move(members.value());
}

struct Mended {
  std::string text;
  std::size_t replaced = 0;  // characters that could not be read
};

// The file's bytes as UTF-8 when they are not: UTF-16 read by its byte-order mark, and any
// damaged character replaced by U+FFFD. Nothing when there is nothing to mend.
std::optional<Mended> mended_text(std::string_view bytes) {
  Mended m;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    m.text = lossy_utf16(bytes.substr(2), bytes[0] == '\xFE', &m.replaced);
    return m;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (valid_utf8(bytes)) return std::nullopt;
  m.text = lossy_utf8(bytes, &m.replaced);
  return m;
}

shell::Error read_error(const fs::path& file, const std::string& why) {
  return shell::Error{"không đọc được tệp " + file.string() + ": " + why};
}

}  // namespace

Store::Store(fs::path file, Json defaults)
    : file_(std::move(file)), defaults_(texts_of(defaults)), data_(defaults_) {}

shell::Result<void> Store::load() {
  // Non-blocking, so a named pipe in the file's place cannot hold the program up; only a
  // regular file is read, and never more than the size limit (a link to /dev/zero).
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    std::lock_guard lock(data_mutex_);
    data_ = defaults_;
    return {};
  }
  if (fd < 0) return read_error(file_, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return read_error(file_, std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return read_error(file_, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "không phải tệp thường");
  }
  std::string text;
  bool too_large = static_cast<std::uint64_t>(st.st_size) > kMaxSettingsBytes;
  if (!too_large) {
    reserve_large(text, static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        int err = errno;
        ::close(fd);
        return read_error(file_, std::strerror(err));
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxSettingsBytes) {
        too_large = true;
        break;
      }
    }
  }
  ::close(fd);
  std::map<std::string, Text> data = defaults_;
  // Some editors put a byte-order mark before the text; it is not part of the JSON.
  std::string_view json = text;
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  auto members = too_large ? std::nullopt : object_members(json);
  // Only characters damaged, or UTF-16 as some editors save it: every entry is kept, with
  // the characters mended, and the bytes as they were stay beside.
  std::optional<Mended> mended;
  if (!members && !too_large && (mended = mended_text(text))) {
    members = object_members(mended->text);
  }
  if (members) {
    // A key written twice counts with its last value, as in any JSON reader.
    for (auto& m : *members) data[m.key] = shared_copy(m.text);
  }
  std::optional<SetAside> set_aside;
  if (members && mended) {
    // Named after what it holds: UTF-16 read whole is no damage.
    const bool lost = mended->replaced > 0;
    fs::path copy = aside_name(file_, lost ? "corrupt" : "utf16");
    if (auto r = write_file_atomically(copy, text); !r) {
      return shell::Error{"tệp " + file_.string() +
                          (lost ? " có ký tự hỏng" : " viết dạng UTF-16") +
                          " và không chép ra được: " + r.error().message};
    }
    if (lost) set_aside = SetAside{std::move(copy), mended->replaced};
  } else if (!members) {
    // Never overwritten: set aside under a name that says what happened.
    set_aside = SetAside{aside_name(file_, "corrupt"), std::nullopt};
    std::error_code ec;
    fs::rename(file_, set_aside->path, ec);
    if (ec) {
      return shell::Error{"tệp " + file_.string() + " hỏng và không dời đi được: " + ec.message()};
    }
  }
  {
    std::lock_guard lock(data_mutex_);
    data_ = std::move(data);
    set_aside_ = std::move(set_aside);
  }
  // The file is written as UTF-8 at once: the copy alone keeps the damaged bytes, and the
  // next start finds nothing to mend. Should this fail, the file is mended at the next save.
  if (mended && members) (void)save();
  return {};
}

std::optional<Store::SetAside> Store::set_aside() const {
  std::lock_guard lock(data_mutex_);
  return set_aside_;
}

void Store::adopt_defaults(Json defaults) {
  auto texts = texts_of(defaults);
  std::lock_guard lock(data_mutex_);
  for (auto& [k, v] : texts) data_.try_emplace(k, v);
  defaults_ = std::move(texts);
}

shell::Result<void> Store::save() {
  // The snapshot is taken under the write lock, so a later write never carries older data.
  std::lock_guard write(write_mutex_);
  std::map<std::string, Text> snapshot;
  {
    std::lock_guard lock(data_mutex_);
    snapshot = data_;  // the texts are shared, not copied
  }
  // Compact, keys in order: the file as it has always been written. Written from the
  // stored texts as they are, never gathered into one copy of the whole file.
  std::vector<std::string> heads;  // '{' or ',', the quoted key and ':'
  heads.reserve(snapshot.size());
  std::size_t size = snapshot.empty() ? 2 : 1;
  for (auto& [k, v] : snapshot) {
    heads.push_back((heads.empty() ? "{" : ",") + quoted(k) + ":");
    size += heads.back().size() + v->size();
  }
  if (size > kMaxSettingsBytes) {
    return shell::Error{"không ghi được " + file_.string() + ": dữ liệu vượt quá " +
                        std::to_string(kMaxSettingsBytes / (1024 * 1024)) + " MiB"};
  }
  std::vector<std::string_view> parts;
  parts.reserve(2 * snapshot.size() + 1);
  auto head = heads.begin();
  for (auto& [k, v] : snapshot) {
    parts.emplace_back(*head++);
    parts.emplace_back(*v);
  }
  parts.emplace_back(snapshot.empty() ? "{}" : "}");
  return write_file_atomically(file_, parts);
}

Store::Text Store::get(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  auto it = data_.find(key);
  return it == data_.end() ? nullptr : it->second;
}

void Store::set(const std::string& key, const Json& value) {
  auto text = text_of(value);
  std::lock_guard lock(data_mutex_);
  data_[key] = std::move(text);
}

void Store::set_text(const std::string& key, std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  std::lock_guard lock(data_mutex_);
  data_[key] = std::move(shared);
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  return data_.contains(key);
}

bool Store::erase(const std::string& key) {
  std::lock_guard lock(data_mutex_);
  return data_.erase(key) > 0;
}

Json Store::keys() const {
  std::lock_guard lock(data_mutex_);
  Json out = Json::array();
  for (auto& [k, v] : data_) out.push_back(k);
  return out;
}

std::string Store::values_text() const {
  std::lock_guard lock(data_mutex_);
  std::string out = "[";
  for (auto& [k, v] : data_) {
    if (out.size() > 1) out += ',';
    out += *v;
  }
  return out + "]";
}

std::string Store::entries_text() const {
  std::lock_guard lock(data_mutex_);
  std::string out = "[";
  for (auto& [k, v] : data_) {
    if (out.size() > 1) out += ',';
    out += '[' + quoted(k) + ',' + *v + ']';
  }
  return out + "]";
}

std::size_t Store::length() const {
  std::lock_guard lock(data_mutex_);
  return data_.size();
}

void Store::clear() {
  std::lock_guard lock(data_mutex_);
  data_.clear();
}

void Store::reset() {
  std::lock_guard lock(data_mutex_);
  data_ = defaults_;
}

}  // namespace app
