#pragma once
// The key-value store plug-in: JSON files in the application's data folder, opened by
// the page through plugin:store|… and held by resource id.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "lib/resources.h"
#include "lib/thread_pool.h"
#include "shell/shell.h"

namespace app {

class Store final : public Resource {
 public:
  Store(std::filesystem::path file, shell::Json defaults);

  // Reads the file. A file that is not a JSON object is moved aside (see corrupt_name)
  // and the store starts from its defaults; a file that cannot be read is an error.
  shell::Result<void> load();
  // Writes every entry to the file, atomically. Writes of one store never overlap.
  shell::Result<void> save();

  std::optional<shell::Json> get(const std::string& key) const;
  void set(const std::string& key, shell::Json value);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);
  shell::Json keys() const;
  shell::Json values() const;
  shell::Json entries() const;
  std::size_t length() const;
  void clear();
  void reset();  // back to the defaults

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  shell::Json defaults_;
  mutable std::mutex data_mutex_;
  shell::Json data_;
  std::mutex write_mutex_;
};

// Where an unreadable settings file is moved: beside it, named after it with
// ".corrupt-" and the time (UTC), e.g. "settings.json.corrupt-20250107T093015Z".
std::filesystem::path corrupt_name(const std::filesystem::path& file);

// The folder of the program's data: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when XDG_DATA_HOME is unset or not absolute.
std::filesystem::path app_data_dir(const std::string& identifier);

class StorePlugin final : public shell::Plugin {
 public:
  StorePlugin(std::filesystem::path dir, ResourceTable& table);
  std::string name() const override { return "store"; }
  void handle(const std::string& command, shell::CommandCall& call) override;

 private:
  void load(shell::CommandCall& call);
  std::shared_ptr<Store> open_store(const std::string& path) const;

  std::filesystem::path dir_;
  ResourceTable& table_;
  std::map<std::string, std::uint32_t> by_path_;
  ThreadPool writer_{1, "mentaro-store"};  // disk writes stay off the window thread
};

}  // namespace app
