#pragma once
// plugin:updater|check, download and install. The feed and the new program are fetched over
// HTTPS only; the download stays in a private temporary folder on this side, and the page
// only ever holds resource ids. Nothing is written over the program before its signature
// has been checked, and the bytes checked are the bytes installed. A failed download or
// install removes its folder before it answers, with a failure text headed by its kind
// (failure.h); folders left by an earlier run go with the first check.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "lib/resources.h"
#include "shell/shell.h"

namespace app::updater {

// How long a download may take. A real stalled transfer (a server that trickles a byte now
// and then) falls below the floor speed and ends; a slow but moving one ends at the total.
struct DownloadLimits {
  long total_ms = 30 * 60 * 1000;
  long floor_bytes_per_second = 1024;
  long floor_seconds = 30;
};

struct UpdaterOptions {
  std::string endpoint;         // the feed's address
  std::string pubkey;           // base64 of the minisign public key file
  std::string current_version;  // the configured application version
  // Certificate authorities that replace the system's. Only a test build of the program
  // sets it (see startup.cpp); a release build has no way to.
  std::string ca_file;
  // The installed program to replace; the running program's file when not set.
  std::function<std::string()> program;
  DownloadLimits download_limits{};
};

// The settings of the configuration record.
UpdaterOptions configured_updater();

class UpdaterPlugin final : public shell::Plugin {
 public:
  UpdaterPlugin(UpdaterOptions options, ResourceTable& table);
  std::string name() const override { return "updater"; }
  // Main thread; the work runs on the blocking pool and answers from there.
  void handle(const std::string& command, shell::CommandCall& call) override;
  // Removes the downloads still held: the program ends without running destructors.
  void on_exit() override;

 private:
  void check(shell::CommandCall& call);
  void download(shell::CommandCall& call);
  void install(shell::CommandCall& call);

  std::shared_ptr<const UpdaterOptions> options_;
  ResourceTable& table_;
  std::shared_ptr<std::once_flag> swept_ = std::make_shared<std::once_flag>();
};

}  // namespace app::updater
