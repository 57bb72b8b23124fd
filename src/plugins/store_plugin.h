#pragma once
// The key-value store plug-in: the settings file in the application's data folder, opened
// by the page through plugin:store|… and held by resource id.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "lib/resources.h"
#include "lib/thread_pool.h"
#include "plugins/store.h"
#include "shell/shell.h"

namespace app {

// The settings file names the page may open: the one the page uses.
inline const std::set<std::string, std::less<>> kStoreFileNames = {"settings.json"};

class StorePlugin final : public shell::Plugin {
 public:
  StorePlugin(std::filesystem::path dir, ResourceTable& table);
  ~StorePlugin() override;
  std::string name() const override { return "store"; }
  shell::Result<void> initialize(shell::App&) override { return start(); }
  void handle(const std::string& command, shell::CommandCall& call) override;
  // A value to store comes as its JSON text when it is large: it is only kept and written.
  std::string text_arg(const std::string& command) const override {
    if (command == "set") return "value";
    if (command == "list_put") return "entry";
    return "";
  }
  // Waits, up to kExitWait, for the writes queued so far: an acknowledged write is never
  // dropped by an exit or a restart.
  void on_exit() override { drain(kExitWait); }

  // At start: the data folder is made private (0700), the settings file is locked so that
  // no second program writes it (refused when another one holds it), temporary files left
  // by a write that was killed half-way are removed, and the settings file is read on the
  // store's own thread, so the page's first load finds it ready.
  shell::Result<void> start();
  // True when everything queued before the call has been written within `limit`.
  bool drain(std::chrono::milliseconds limit);

  static constexpr std::chrono::milliseconds kExitWait{10000};

 private:
  void load(shell::CommandCall& call);
  // The commands on a list kept under one key; scanned on the store's thread.
  void list_command(const std::string& command, const std::shared_ptr<Store>& store,
                    shell::CommandCall& call);

  std::filesystem::path dir_;
  ResourceTable& table_;
  mutable std::mutex mutex_;  // guards by_path_ and prefetched_
  std::map<std::string, std::uint32_t> by_path_;
  std::shared_ptr<Store> prefetched_;  // read at start, not yet opened by the page
  int lock_fd_ = -1;
  ThreadPool writer_{1, "mentaro-store"};  // file reads and writes stay off the window thread
};

// The lock beside the settings file that keeps a second program from writing it.
std::filesystem::path lock_file(const std::filesystem::path& dir);

}  // namespace app
