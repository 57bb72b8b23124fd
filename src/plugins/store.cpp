#include "plugins/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "lib/atomic_file.h"
#include "lib/command_args.h"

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

Store::Store(fs::path file, Json defaults)
    : file_(std::move(file)), defaults_(std::move(defaults)), data_(defaults_) {}

shell::Result<void> Store::load() {
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    std::lock_guard lock(data_mutex_);
    data_ = defaults_;
    return {};
  }
  if (fd < 0) {
    return shell::Error{"không đọc được tệp " + file_.string() + ": " + std::strerror(errno)};
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return shell::Error{"không đọc được tệp " + file_.string() + ": " + std::strerror(err)};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) {
    // Never overwritten: set aside under a name that says what happened.
    fs::path aside = corrupt_name(file_);
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
      return shell::Error{"tệp " + file_.string() + " hỏng và không dời đi được: " + ec.message()};
    }
    parsed = Json::object();
  }
  Json data = defaults_;
  for (auto& [k, v] : parsed.items()) data[k] = std::move(v);
  std::lock_guard lock(data_mutex_);
  data_ = std::move(data);
  return {};
}

shell::Result<void> Store::save() {
  // The snapshot is taken under the write lock, so a later write never carries older data.
  std::lock_guard write(write_mutex_);
  std::string text;
  {
    std::lock_guard lock(data_mutex_);
    // Compact: indentation grows with the square of the nesting depth the page sends.
    text = data_.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return write_file_atomically(file_, text);
}

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(data_mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, Json value) {
  std::lock_guard lock(data_mutex_);
  data_[key] = std::move(value);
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
  for (auto& [k, v] : data_.items()) out.push_back(k);
  return out;
}

Json Store::values() const {
  std::lock_guard lock(data_mutex_);
  Json out = Json::array();
  for (auto& [k, v] : data_.items()) out.push_back(v);
  return out;
}

Json Store::entries() const {
  std::lock_guard lock(data_mutex_);
  Json out = Json::array();
  for (auto& [k, v] : data_.items()) out.push_back(Json::array({k, v}));
  return out;
}

std::size_t Store::length() const {
  std::lock_guard lock(data_mutex_);
  return data_.size();
}

void Store::clear() {
  std::lock_guard lock(data_mutex_);
  data_ = Json::object();
}

void Store::reset() {
  std::lock_guard lock(data_mutex_);
  data_ = defaults_;
}

StorePlugin::StorePlugin(fs::path dir, ResourceTable& table)
    : dir_(std::move(dir)), table_(table) {}

namespace {

// Only a plain file name inside the data folder: the page never reaches other paths.
std::string store_file_name(const ArgReader& args) {
  std::string path = args.string("path");
  if (path.empty() || path == "." || path == ".." ||
      path.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    throw ArgError("tên tệp kho không hợp lệ: " + path);
  }
  return path;
}

std::uint32_t read_rid(const ArgReader& args) {
  std::uint64_t rid = args.u64("rid");
  if (rid > UINT32_MAX) throw ArgError("không có kho nào mang mã " + std::to_string(rid));
  return static_cast<std::uint32_t>(rid);
}

}  // namespace

std::shared_ptr<Store> StorePlugin::open_store(const std::string& path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : table_.get<Store>(it->second);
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
  if (open_store(path)) {
    call.responder.resolve(by_path_[path]);
    return;
  }
  auto store = std::make_shared<Store>(dir_ / path, std::move(defaults));
  if (auto r = store->load(); !r) {
    call.responder.reject(r.error().message);
    return;
  }
  std::uint32_t rid = table_.add(store);
  by_path_[path] = rid;
  call.responder.resolve(rid);
}

void StorePlugin::handle(const std::string& command, shell::CommandCall& call) {
  try {
    ArgReader args(call.name, call.args);
    if (command == "load") return load(call);
    if (command == "get_store") {
      std::string path = store_file_name(args);
      call.responder.resolve(open_store(path) ? Json(by_path_[path]) : Json(nullptr));
      return;
    }

    static const std::set<std::string> known = {"get",   "set",    "has",     "delete",
                                                "keys",  "values", "entries", "length",
                                                "clear", "reset",  "reload",  "save"};
    if (!known.contains(command)) {
      call.responder.reject("Command " + call.name + " not found");
      return;
    }
    std::uint32_t rid = read_rid(args);
    auto store = table_.get<Store>(rid);
    if (!store) throw ArgError("không có kho nào mang mã " + std::to_string(rid));

    if (command == "get") {
      auto value = store->get(args.string("key"));
      call.responder.resolve(Json::array({value ? *value : Json(nullptr), value.has_value()}));
    } else if (command == "set") {
      std::string key = args.string("key");
      store->set(key, args.value("value"));
      call.responder.resolve(nullptr);
    } else if (command == "has") {
      call.responder.resolve(store->has(args.string("key")));
    } else if (command == "delete") {
      call.responder.resolve(store->erase(args.string("key")));
    } else if (command == "keys") {
      call.responder.resolve(store->keys());
    } else if (command == "values") {
      call.responder.resolve(store->values());
    } else if (command == "entries") {
      call.responder.resolve(store->entries());
    } else if (command == "length") {
      call.responder.resolve(store->length());
    } else if (command == "clear") {
      store->clear();
      call.responder.resolve(nullptr);
    } else if (command == "reset") {
      store->reset();
      call.responder.resolve(nullptr);
    } else if (command == "reload") {
      if (auto r = store->load(); r) {
        call.responder.resolve(nullptr);
      } else {
        call.responder.reject(r.error().message);
      }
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
