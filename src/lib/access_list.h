#pragma once
// The access list: which "plugin:" commands the page may call, from which window and
// which origin. Built once from the generated grant.

#include <set>
#include <string>
#include <unordered_set>

#include "shell/shell.h"

namespace app {

class AccessList final : public shell::CommandGate {
 public:
  AccessList(std::unordered_set<std::string> keys, std::set<std::string> windows,
             std::string origin)
      : keys_(std::move(keys)), windows_(std::move(windows)), origin_(std::move(origin)) {}

  // The application's grant; parses its origin and throws when it is malformed.
  static AccessList from_config();

  bool allows(const std::string& command, const std::string& window_label,
              const std::string& origin) const override;

  const std::unordered_set<std::string>& keys() const { return keys_; }

 private:
  std::unordered_set<std::string> keys_;
  std::set<std::string> windows_;
  std::string origin_;
};

}  // namespace app
