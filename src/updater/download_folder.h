#pragma once
// The private folders that downloads are kept in: "mentaro-update-XXXXXX" in the temporary
// folder. Each holds a lock on its "lock" file for as long as its download lives; the system
// lets go of the lock when the program ends, however it ends, so a folder whose lock nobody
// holds was left behind and may go.

#include <filesystem>
#include <memory>

#include "shell/result.h"

namespace app::updater {

class DownloadFolder {
 public:
  // A new folder in `temp_dir` that only this user can enter, locked. Blocking.
  static shell::Result<std::unique_ptr<DownloadFolder>> create(
      const std::filesystem::path& temp_dir);
  // Removes the folder with what is in it.
  ~DownloadFolder();
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file() const { return dir_ / "program"; }

 private:
  DownloadFolder(std::filesystem::path dir, int lock_fd);
  std::filesystem::path dir_;
  int lock_fd_;
};

// Removes the folder of every download this process still holds: the program is ending and
// runs no destructors. Any thread.
void remove_live_download_folders();

// Removes the folders in `temp_dir` that a program of this user left behind: unlocked ones,
// and ones without a lock file that are older than a minute (still being made otherwise).
// Blocking.
void remove_stale_download_folders(const std::filesystem::path& temp_dir);

}  // namespace app::updater
