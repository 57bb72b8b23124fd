/*
 * Serves the updater commands in three steps that pass state through the ResourceTable. check
 * fetches the feed and stores a PendingUpdate under a resource id. download takes that id, writes
 * the program into a locked DownloadFolder, verifies it and stores a DownloadedUpdate. install
 * takes both ids, verifies the file again and replaces the program. Each command's work runs on
 * the blocking pool and answers through its Responder. Folders left by earlier runs are swept on
 * the first check or download, and live ones are removed on exit.
 */
#include "updater/updater_plugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "app_config.gen.hpp"
#include "lib/command_args.h"
#include "lib/thread_pool.h"
#include "plugins/process.h"
#include "updater/download_folder.h"
#include "updater/failure.h"
#include "updater/feed.h"
#include "updater/fetch.h"
#include "updater/install.h"
#include "updater/minisign.h"

namespace app::updater {

namespace fs = std::filesystem;
using shell::Json;

namespace {

constexpr long kDefaultCheckTimeoutMs = 15000;
// The feed is capped at 1 MiB and the program at 512 MiB. The program cap bounds both the download
// and the later read back from disk.
constexpr std::uint64_t kMaxFeedBytes = 1u << 20;
constexpr std::uint64_t kMaxProgramBytes = 512ull << 20;
// Progress reaches the page at most this often; each event is a script run in the view.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// An update that a check found, held for the page by resource id.
struct PendingUpdate final : Resource {
  explicit PendingUpdate(FeedUpdate u) : update(std::move(u)) {}
  FeedUpdate update;
};

// A downloaded and checked program in a private folder, removed with the resource or, on
// a failure, at once.
class DownloadedUpdate final : public Resource {
 public:
  explicit DownloadedUpdate(std::unique_ptr<DownloadFolder> folder) : folder_(std::move(folder)) {}
  // The downloaded file; empty once discarded.
  fs::path file() const {
    // Returns a copy taken under the lock, so a concurrent discard cannot leave the caller with a
    // dangling reference.
    std::lock_guard lock(mutex_);
    return folder_ ? folder_->file() : fs::path();
  }
  // Removes the folder now, not when the last holder lets go: the page may end the program
  // as soon as it has the answer.
  void discard() {
    // gone is declared before the lock, so it is destroyed after the lock is released. The folder
    // is therefore removed from disk outside the mutex.
    std::unique_ptr<DownloadFolder> gone;
    std::lock_guard lock(mutex_);
    gone = std::move(folder_);
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<DownloadFolder> folder_;
};

shell::Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure("không đọc được tệp tải về", errno);
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return os_failure("không đọc được tệp tải về", err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Checked after each append, so the read stops at most one 64 KiB buffer past max_bytes.
    if (bytes.size() > max_bytes) {
      ::close(fd);
      return failure(FailureKind::Network, "tệp tải về lớn quá mức cho phép");
    }
  }
  ::close(fd);
  return bytes;
}

// Reads the downloaded file and checks it; what comes back is what may be installed.
shell::Result<VerifiedBytes> verified_download(const UpdaterOptions& options,
                                               const FeedUpdate& update, const fs::path& file) {
  // The key is parsed on every verification, so a bad configured key refuses every download and
  // install alike.
  auto key = parse_public_key(options.pubkey);
  if (!key) return key.error();
  auto bytes = read_file(file, kMaxProgramBytes);
  if (!bytes) return bytes.error();
  // The version and file that must be signed are the feed's, so the trusted comment has to name
  // exactly what check offered.
  return verify_signature(key.value(), update.signature, bytes.take(),
                          SignedFor{update.version, update.file});
}

// Hands progress to the page on the main thread, a few times a second at most.
class ProgressEvents {
 public:
  ProgressEvents(shell::App* app, std::string event) : app_(app), event_(std::move(event)) {}

  void started(std::optional<std::uint64_t> length) {
    send(Json{{"event", "Started"},
              {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    // The clock restarts here, so the first Progress event comes at least one interval after
    // Started.
    last_ = std::chrono::steady_clock::now();
  }
  void chunk(std::uint64_t n) {
    pending_ += n;
    auto now = std::chrono::steady_clock::now();
    // Chunks that arrive within the interval are summed. For example, 16 KiB chunks every 10 ms
    // reach the page as one Progress of 80 KiB every 50 ms.
    if (now - last_ >= kProgressInterval) {
      flush();
      last_ = now;
    }
  }
  void finished() {
    // Bytes held since the last event are reported before Finished.
    flush();
    send(Json{{"event", "Finished"}});
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    send(Json{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  void send(Json payload) {
    // Without an app or an event name the events are dropped, which is what happens when onEvent
    // is absent.
    if (!app_ || event_.empty()) return;
    shell::App* app = app_;
    // The emit runs on the main thread through post. The lambda holds its own app pointer, event
    // and payload, not this object, which lives on the worker's stack.
    app->post([app, event = event_, payload = std::move(payload)] { app->emit(event, payload); });
  }

  shell::App* app_;
  std::string event_;
  std::uint64_t pending_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Folders that an earlier run left behind (it ended during a download, or was killed).
void sweep_once(std::once_flag& swept) {
  // swept is shared by the plugin's commands, so only the first check or download in a process
  // scans the temp folder. If the temp folder cannot be found, the scan is skipped and never
  // retried.
  std::call_once(swept, [] {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (!ec) remove_stale_download_folders(temp);
  });
}

template <typename Body>
void run_blocking(shell::CommandCall& call, Body body) {
  // The responder is moved into shared ownership, so the queued job answers through it without
  // reading call again.
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  blocking_pool().submit([responder, body = std::move(body)]() mutable {
    try {
      body(*responder);
    } catch (const std::exception& e) {
      responder->reject(e.what());
    }
  });
}

}  // namespace

UpdaterOptions configured_updater() {
  return UpdaterOptions{
      config::kUpdaterEndpoint, config::kUpdaterPubkey, config::kVersion, "", nullptr, {}};
}

UpdaterPlugin::UpdaterPlugin(UpdaterOptions options, ResourceTable& table)
    : options_(std::make_shared<const UpdaterOptions>(std::move(options))), table_(table) {}

void UpdaterPlugin::handle(const std::string& command, shell::CommandCall& call) {
  try {
    if (command == "check") return check(call);
    if (command == "download") return download(call);
    if (command == "install") return install(call);
  } catch (const ArgError& e) {
    call.responder.reject(e.what());
    return;
  }
  // Only unknown commands reach this line. Argument errors are turned into rejections above
  // instead of escaping.
  call.responder.reject("Command " + call.name + " not found");
}

void UpdaterPlugin::on_exit() { remove_live_download_folders(); }

void UpdaterPlugin::check(shell::CommandCall& call) {
  long timeout = kDefaultCheckTimeoutMs;
  if (auto it = call.args.find("timeout"); it != call.args.end() && !it->is_null()) {
    std::uint64_t ms = ArgReader(call.name, call.args).u64("timeout");
    // Zero means the 15 s default, and larger values are capped at 600000 ms. For example, 900000
    // becomes 600000.
    timeout =
        ms == 0 ? kDefaultCheckTimeoutMs : static_cast<long>(std::min<std::uint64_t>(ms, 600000));
  }
  run_blocking(call,
               [options = options_, &table = table_, timeout, swept = swept_](shell::Responder& r) {
                 sweep_once(*swept);
                 SemVer current;
                 try {
                   // Parsed on every check, so a bad configured version rejects each check instead
                   // of failing at construction.
                   current = parse_semver(options->current_version);
                 } catch (const std::invalid_argument& e) {
                   r.reject(e.what());
                   return;
                 }
                 FetchOptions fetch{options->ca_file, timeout, kMaxFeedBytes};
                 auto text = fetch_text(options->endpoint, fetch);
                 if (!text) return r.reject(text.error().message);
                 auto found = read_feed(text.value(), platform_key(), current);
                 if (!found) return r.reject(found.error().message);
                 // A null answer means no newer version, and nothing is stored in the table.
                 if (!found.value()) return r.resolve(nullptr);
                 FeedUpdate update = std::move(*found.value());
                 Json metadata{{"currentVersion", options->current_version},
                               {"version", update.version},
                               {"date", update.pub_date ? Json(*update.pub_date) : Json(nullptr)},
                               {"body", update.notes ? Json(*update.notes) : Json(nullptr)},
                               {"rawJson", update.raw}};
                 // download and install need this id. install does not close it, so the
                 // PendingUpdate stays in the table.
                 metadata["rid"] = table.add(std::make_shared<PendingUpdate>(std::move(update)));
                 r.resolve(std::move(metadata));
               });
}

void UpdaterPlugin::download(shell::CommandCall& call) {
  ArgReader args(call.name, call.args);
  std::uint64_t rid = args.u64("rid");
  std::string event = args.optional_string("onEvent").value_or("");
  // Ids above 32 bits are treated as unknown instead of being truncated to another id.
  auto pending =
      rid <= UINT32_MAX ? table_.get<PendingUpdate>(static_cast<std::uint32_t>(rid)) : nullptr;
  if (!pending) {
    call.responder.reject(
        failure(FailureKind::NotFound, "không có bản cập nhật nào mang mã " + std::to_string(rid))
            .message);
    return;
  }
  run_blocking(call, [options = options_, &table = table_, pending, app = call.app, event,
                      swept = swept_](shell::Responder& r) {
    sweep_once(*swept);
    const FeedUpdate& update = pending->update;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) return r.reject(os_failure("không tìm thấy thư mục tạm", ec.value()).message);
    auto folder = DownloadFolder::create(temp);
    if (!folder) return r.reject(folder.error().message);
    auto download = std::make_shared<DownloadedUpdate>(folder.take());
    // The folder goes before the answer: the page may restart the program right after it.
    auto fail = [&](const shell::Error& error) {
      download->discard();
      r.reject(error.message);
    };
    const fs::path file = download->file();
    // O_EXCL refuses a file that is already there, and mode 0600 keeps the download to this user.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_failure("không tạo được tệp tải về", errno));

    ProgressEvents events(app, event);
    DownloadProgress progress{[&events](auto length) { events.started(length); },
                              [&events](std::uint64_t n) { events.chunk(n); }};
    const DownloadLimits& limits = options->download_limits;
    FetchOptions fetch{options->ca_file, limits.total_ms, kMaxProgramBytes,
                       limits.floor_bytes_per_second, limits.floor_seconds};
    auto fetched = download_to(update.url, fd, fetch, progress);
    // fsync is attempted even after a failed fetch, but the fetch error is reported first.
    int sync_error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (!fetched) return fail(fetched.error());
    if (sync_error) return fail(os_failure("không ghi được tệp tải về", sync_error));
    // A download that fails its check is refused at once and removed with its folder.
    if (auto checked = verified_download(*options, update, file); !checked) {
      // The verified bytes are dropped here. install reads and checks the file again before
      // writing it.
      return fail(checked.error());
    }
    // Finished is sent only after the check passes, so the page never sees it for a refused
    // download.
    events.finished();
    // The answer is the DownloadedUpdate's resource id, which install receives as bytesRid.
    r.resolve(table.add(download));
  });
}

void UpdaterPlugin::install(shell::CommandCall& call) {
  ArgReader args(call.name, call.args);
  std::uint64_t update_rid = args.u64("updateRid");
  std::uint64_t bytes_rid = args.u64("bytesRid");
  auto pending = update_rid <= UINT32_MAX
                     ? table_.get<PendingUpdate>(static_cast<std::uint32_t>(update_rid))
                     : nullptr;
  auto download = bytes_rid <= UINT32_MAX
                      ? table_.get<DownloadedUpdate>(static_cast<std::uint32_t>(bytes_rid))
                      : nullptr;
  // If either id is missing from the table, the install is NotFound before any work is queued.
  if (!pending || !download) {
    call.responder.reject(
        failure(FailureKind::NotFound, "không có bản cập nhật đã tải nào để cài").message);
    return;
  }
  run_blocking(call, [options = options_, &table = table_, pending, download,
                      bytes_rid](shell::Responder& r) {
    // Whatever the outcome the download is done with, and it goes before the answer: the
    // page restarts the program as soon as it has it, and the program ends without clean-up.
    auto done_with_download = [&] {
      // Both the table entry and the folder go, so a second install with the same bytesRid finds
      // nothing. The PendingUpdate stays.
      table.close(static_cast<std::uint32_t>(bytes_rid));
      download->discard();
    };
    const fs::path file = download->file();
    // An empty path means another install already discarded this download after it was looked up.
    if (file.empty()) {
      done_with_download();
      return r.reject(
          failure(FailureKind::NotFound, "không có bản cập nhật đã tải nào để cài").message);
    }
    // Checked again from the bytes about to be written: those are exactly what is installed.
    auto checked = verified_download(*options, pending->update, file);
    if (!checked) {
      done_with_download();
      return r.reject(checked.error().message);
    }
    // A configured program hook chooses the target. Otherwise program_file() decides.
    std::string target = options->program ? options->program() : program_file();
    auto installed = install_program(target, checked.value());
    done_with_download();
    if (!installed) return r.reject(installed.error().message);
    r.resolve(nullptr);
  });
}

}  // namespace app::updater
