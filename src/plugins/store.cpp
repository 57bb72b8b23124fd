#include "plugins/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>

#include "lib/atomic_file.h"
#include "lib/command_args.h"
#include "lib/utf8.h"
#include "shell/dispatcher.h"
#include "shell/json_limits.h"
#include "shell/json_list.h"
#include "shell/json_members.h"

namespace app {

namespace fs = std::filesystem;
using shell::Json;

std::filesystem::path corrupt_name(const std::filesystem::path& file) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  fs::path base = file;
  base += std::string(".corrupt-") + stamp;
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

// Room for `size` bytes in `text`. A large buffer is mapped afresh (see startup) and filling
// it page by page costs more than the copy itself; asked in large pages it does not.
void reserve_large(std::string& text, std::size_t size) {
  text.reserve(size);
  constexpr std::uintptr_t kLarge = 2u << 20;
  auto begin = (reinterpret_cast<std::uintptr_t>(text.data()) + kLarge - 1) & ~(kLarge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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

// The file's bytes as UTF-8 when they are not: UTF-16 read by its byte-order mark, and any
// damaged character replaced by U+FFFD. Nothing when there is nothing to mend.
std::optional<std::string> mended_text(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return lossy_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return lossy_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (valid_utf8(bytes)) return std::nullopt;
  return lossy_utf8(bytes);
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
  std::optional<std::string> mended;
  if (!members && !too_large && (mended = mended_text(text))) members = object_members(*mended);
  if (members) {
    // A key written twice counts with its last value, as in any JSON reader.
    for (auto& m : *members) data[m.key] = shared_copy(m.text);
  }
  std::optional<fs::path> set_aside;
  if (members && mended) {
    fs::path copy = corrupt_name(file_);
    if (auto r = write_file_atomically(copy, text); !r) {
      return shell::Error{"tệp " + file_.string() +
                          " có ký tự hỏng và không chép ra được: " + r.error().message};
    }
  } else if (!members) {
    // Never overwritten: set aside under a name that says what happened.
    set_aside = corrupt_name(file_);
    std::error_code ec;
    fs::rename(file_, *set_aside, ec);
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

std::optional<std::filesystem::path> Store::set_aside() const {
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

std::filesystem::path lock_file(const std::filesystem::path& dir) {
  return dir / "settings.json.lock";
}

StorePlugin::StorePlugin(fs::path dir, ResourceTable& table)
    : dir_(std::move(dir)), table_(table) {}

StorePlugin::~StorePlugin() {
  drain(kExitWait);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

namespace {

// Only the settings file: the page never reaches other paths, nor the other files that
// live in the data folder.
std::string store_file_name(const ArgReader& args) {
  std::string path = args.string("path");
  if (!kStoreFileNames.contains(path)) {
    throw ArgError("tên tệp kho không hợp lệ: " + shell::echo(path));
  }
  return path;
}

std::uint32_t read_rid(const ArgReader& args) {
  std::uint64_t rid = args.u64("rid");
  if (rid > UINT32_MAX) throw ArgError("không có kho nào mang mã " + std::to_string(rid));
  return static_cast<std::uint32_t>(rid);
}

// A temporary file of write_file_atomically for `name`: "." + name + "." + six characters.
bool is_temp_of(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
  for (char c : entry.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

shell::Result<void> StorePlugin::start() {
  if (auto r = make_private_dirs(dir_); !r) return r;
  // The engine of older versions made the folder readable by everyone.
  int dir_fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    struct stat st {};
    if (::fstat(dir_fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) != 0) {
      ::fchmod(dir_fd, 0700);
    }
    ::close(dir_fd);
  }

  if (lock_fd_ < 0) {
    int fd = ::open(lock_file(dir_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      return shell::Error{"không mở được " + lock_file(dir_).string() + ": " +
                          std::strerror(errno)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) {
        return shell::Error{"Tavira AI đang chạy với thư mục dữ liệu " + dir_.string() +
                                "; mỗi thư mục dữ liệu chỉ mở được một chương trình.",
                            true};
      }
      return shell::Error{"không khoá được " + lock_file(dir_).string() + ": " +
                          std::strerror(err)};
    }
    lock_fd_ = fd;
  }

  // No other writer exists now: what a killed write left behind is garbage.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string name = entry.path().filename().string();
    for (const auto& file : kStoreFileNames) {
      if (is_temp_of(name, file) && entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
        fs::remove(entry.path(), ec);
      }
    }
  }

  writer_.submit([this] {
    auto store = std::make_shared<Store>(dir_ / "settings.json", Json::object());
    // A failure is left for the page's own load to find and report.
    if (store->load()) {
      std::lock_guard lock(mutex_);
      prefetched_ = std::move(store);
    }
  });
  return {};
}

bool StorePlugin::drain(std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  writer_.submit([done] { done->set_value(); });
  return finished.wait_for(limit) == std::future_status::ready;
}

void StorePlugin::load(shell::CommandCall& call) {
  ArgReader args(call.name, call.args);
  std::string path = store_file_name(args);
  Json defaults = Json::object();
  if (const Json* options = args.optional_object("options")) {
    if (auto d = options->find("defaults"); d != options->end() && !d->is_null()) {
      if (!d->is_object()) throw ArgError("defaults của kho phải là một đối tượng");
      defaults = *d;
    }
    if (auto a = options->find("autoSave"); a != options->end() && *a != false) {
      throw ArgError("kho không hỗ trợ tự lưu");
    }
  }
  {
    // Already open: answered at once, not behind the writes in the queue.
    std::lock_guard lock(mutex_);
    if (auto it = by_path_.find(path); it != by_path_.end() && table_.get<Store>(it->second)) {
      return call.responder.resolve(it->second);
    }
  }
  // The file is read on the store's thread, in order with the writes queued before.
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  writer_.submit([this, path, defaults = std::move(defaults), responder]() mutable {
    std::lock_guard lock(mutex_);
    if (auto it = by_path_.find(path); it != by_path_.end() && table_.get<Store>(it->second)) {
      return responder->resolve(it->second);
    }
    std::shared_ptr<Store> store;
    if (prefetched_ && prefetched_->file() == dir_ / path) {
      store = std::move(prefetched_);
      store->adopt_defaults(std::move(defaults));
    } else {
      store = std::make_shared<Store>(dir_ / path, std::move(defaults));
      if (auto r = store->load(); !r) return responder->reject(r.error().message);
    }
    std::uint32_t rid = table_.add(store);
    by_path_[path] = rid;
    responder->resolve(rid);
  });
}

namespace {

constexpr std::string_view kAbsent = R"({"absent":true})";
constexpr std::string_view kNotList = R"({"notList":true})";
const std::string kBadEntry = "mục ghi vào danh sách phải là một đối tượng có id dạng chuỗi";

std::string unreadable(const std::string& why) { return "giá trị đã lưu không đọc được: " + why; }

}  // namespace

void StorePlugin::list_command(const std::string& command, const std::shared_ptr<Store>& store,
                               shell::CommandCall& call) {
  ArgReader args(call.name, call.args);
  std::string key = args.string("key");
  // The arguments are read at once; the lists only on the store's thread, in order with
  // the puts and saves sent before.
  if (command == "list_view" || command == "list_find") {
    bool view = command == "list_view";
    shell::JsonKeySet omit;
    std::string id;
    if (view) {
      for (auto& name : args.strings("omit")) omit.insert(std::move(name));
    } else {
      id = args.string("id");
    }
    auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
    writer_.submit(
        [store, key = std::move(key), view, omit = std::move(omit), id = std::move(id), responder] {
          auto text = store->get(key);
          if (!text) return responder->resolve_text(std::string(kAbsent));
          auto list = shell::scan_stored_json_list(*text, view);
          if (!list) return responder->reject(unreadable(list.error().message));
          if (!list.value().array) return responder->resolve_text(std::string(kNotList));
          std::string out = R"({"list":)";
          if (view) {
            shell::append_list_view(out, list.value(), omit);
          } else {
            shell::append_list_find(out, list.value(), id);
          }
          out += '}';
          responder->resolve_text(std::move(out));
        });
  } else if (command == "list_put") {
    std::string entry;
    if (auto t = call.text_args.find("entry"); t != call.text_args.end()) {
      entry = std::move(t->second);
    } else {
      entry = args.value("entry").dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // With `save`, the file is written in the same step: a save reaches the disk without
    // waiting for the page to hear of the put and ask again.
    bool save = args.optional_bool("save");
    auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
    writer_.submit([store, key = std::move(key), entry = std::move(entry), save, responder] {
      // One level below the limit: the entry goes into the list.
      if (auto ok = shell::check_json_text(entry, shell::kMaxJsonDepth - 1); !ok) {
        return responder->reject(kBadEntry + ": " + ok.error().message);
      }
      auto scanned = shell::scan_json_element(entry, false);
      if (!scanned || !scanned.value().object || !scanned.value().id) {
        return responder->reject(kBadEntry);
      }
      const shell::JsonListElement& element = scanned.value();
      auto text = store->get(key);
      shell::JsonList list;  // an absent key is an empty list
      if (text) {
        auto stored = shell::scan_stored_json_list(*text, false);
        if (!stored) return responder->reject(unreadable(stored.error().message));
        if (!stored.value().array) return responder->resolve(false);
        list = std::move(stored.value());
      }
      std::string out;
      reserve_large(out, (text ? text->size() : 0) + element.text.size() + 2);
      shell::append_list_put(out, list, element.text, *element.id);
      // Like set: the size is checked when the file is written.
      store->set_text(key, std::move(out));
      if (save) {
        if (auto r = store->save(); !r) return responder->reject(r.error().message);
      }
      responder->resolve(true);
    });
  } else {
    call.responder.reject(shell::not_found_text(call.name));
  }
}

void StorePlugin::handle(const std::string& command, shell::CommandCall& call) {
  try {
    ArgReader args(call.name, call.args);
    if (command == "load") return load(call);
    if (command == "get_store") {
      std::string path = store_file_name(args);
      std::lock_guard lock(mutex_);
      auto it = by_path_.find(path);
      bool open = it != by_path_.end() && table_.get<Store>(it->second);
      call.responder.resolve(open ? Json(it->second) : Json(nullptr));
      return;
    }

    static const std::set<std::string> known = {
        "get",   "set",   "has",    "delete", "keys",      "values",    "entries",  "length",
        "clear", "reset", "reload", "save",   "list_view", "list_find", "list_put", "set_aside"};
    if (!known.contains(command)) {
      call.responder.reject(shell::not_found_text(call.name));
      return;
    }
    std::uint32_t rid = read_rid(args);
    auto store = table_.get<Store>(rid);
    if (!store) throw ArgError("không có kho nào mang mã " + std::to_string(rid));

    if (command.starts_with("list_")) return list_command(command, store, call);
    if (command == "get") {
      // Answered with the stored text as it is: a large value is neither parsed nor copied
      // into a tree on the window's thread.
      auto text = store->get(args.string("key"));
      call.responder.resolve_text(text ? "[" + *text + ",true]" : "[null,false]");
    } else if (command == "set") {
      std::string key = args.string("key");
      if (auto t = call.text_args.find("value"); t != call.text_args.end()) {
        store->set_text(key, std::move(t->second));
      } else {
        store->set(key, args.value("value"));
      }
      call.responder.resolve(nullptr);
    } else if (command == "has") {
      call.responder.resolve(store->has(args.string("key")));
    } else if (command == "delete") {
      call.responder.resolve(store->erase(args.string("key")));
    } else if (command == "keys") {
      call.responder.resolve(store->keys());
    } else if (command == "values") {
      call.responder.resolve_text(store->values_text());
    } else if (command == "entries") {
      call.responder.resolve_text(store->entries_text());
    } else if (command == "set_aside") {
      auto aside = store->set_aside();
      call.responder.resolve(aside ? Json(lossy_utf8(aside->native())) : Json(nullptr));
    } else if (command == "length") {
      call.responder.resolve(store->length());
    } else if (command == "clear") {
      store->clear();
      call.responder.resolve(nullptr);
    } else if (command == "reset") {
      store->reset();
      call.responder.resolve(nullptr);
    } else if (command == "reload") {
      auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
      writer_.submit([store, responder] {
        if (auto r = store->load(); r) {
          responder->resolve(nullptr);
        } else {
          responder->reject(r.error().message);
        }
      });
    } else if (command == "save") {
      auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
      writer_.submit([store, responder] {
        if (auto r = store->save(); r) {
          responder->resolve(nullptr);
        } else {
          responder->reject(r.error().message);
        }
      });
    }
  } catch (const ArgError& e) {
    call.responder.reject(e.what());
  }
}

}  // namespace app
