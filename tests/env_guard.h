#pragma once
// One environment variable, unset for a test and put back as it was afterwards.
#include <cstdlib>
#include <optional>
#include <string>

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name_)) saved_ = v;
    unsetenv(name_);
  }
  ~EnvGuard() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  std::optional<std::string> current() const {
    const char* v = std::getenv(name_);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};
