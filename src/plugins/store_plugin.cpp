#include "plugins/store_plugin.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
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
      // For the page to tell the teacher what was lost and where the file as it was lies.
      Json answer = nullptr;
      if (auto aside = store->set_aside()) {
        answer = {{"kind", aside->replaced ? "mended" : "unreadable"},
                  {"path", lossy_utf8(aside->path.native())}};
        if (aside->replaced) answer["replaced"] = *aside->replaced;
      }
      call.responder.resolve(answer);
    } else if (command == "length") {
      call.responder.resolve(store->length());
    } else if (command == "clear") {
      store->clear();
      call.responder.resolve(nullptr);
    } else if (command == "reset") {
      store->reset();
      call.responder.resolve(nullptr);
    } else if (command == "reload" || command == "save") {
      // Read or written on the store's thread, in order with the writes queued before.
      auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
      writer_.submit([store, responder, reload = command == "reload"] {
        if (auto r = reload ? store->load() : store->save(); r) {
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
