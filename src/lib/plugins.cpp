/*
 * Builds the shell's plug-in list in a fixed order. The store, updater and resources plug-ins all
 * receive the same process-wide resource table, so the ids they hand out come from one numbering.
 * The dialog and opener names are filled by placeholders that answer every command with a failure
 * naming the plug-in and the echoed command.
 */
#include "lib/plugins.h"

#include <string>

#include "app_config.gen.hpp"
#include "plugins/process.h"
#include "plugins/resources.h"
#include "plugins/store_plugin.h"
#include "shell/json_limits.h"

namespace app {

namespace {

// A plug-in whose commands are not offered yet: every call gets a failure text.
class PendingPlugin final : public shell::Plugin {
 public:
  explicit PendingPlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void handle(const std::string& command, shell::CommandCall& call) override {
    call.responder.reject("plugin " + name_ + " does not offer " + shell::echo(command));
  }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<shell::Plugin>> make_plugins(updater::UpdaterOptions updater) {
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  // The store's folder is the program's data folder for the configured identifier, the same one
  // build_app_context gives the shell.
  plugins.push_back(
      std::make_unique<StorePlugin>(app_data_dir(config::kIdentifier), resource_table()));
  for (const char* name : {"dialog", "opener"}) {
    plugins.push_back(std::make_unique<PendingPlugin>(name));
  }
  plugins.push_back(std::make_unique<updater::UpdaterPlugin>(std::move(updater), resource_table()));
  plugins.push_back(std::make_unique<ProcessPlugin>());
  plugins.push_back(std::make_unique<ResourcesPlugin>(resource_table()));
  return plugins;
}

}  // namespace app
