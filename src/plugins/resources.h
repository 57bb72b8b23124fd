#pragma once

#include "lib/resources.h"
#include "shell/shell.h"

namespace app {

// plugin:resources|close: releases a resource the page holds by id.
class ResourcesPlugin final : public shell::Plugin {
 public:
  explicit ResourcesPlugin(ResourceTable& table) : table_(table) {}
  std::string name() const override { return "resources"; }
  void handle(const std::string& command, shell::CommandCall& call) override;

 private:
  ResourceTable& table_;
};

}  // namespace app
