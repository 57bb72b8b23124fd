#pragma once
// The application's configuration record and the context assembled from it at start-up.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace app {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct Url {
  std::string scheme, host, path;
  int port = -1;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public key text
  std::string windows_install_mode;
};

struct PackageInfo {
  std::string name, version, authors, description, executable;
};

struct AppConfig {
  std::string product_name;
  std::string version_text;
  SemVer version;
  std::string identifier;
  Url dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;
  PackageInfo package;
  std::string service_origin;
};

struct AppContext {
  AppConfig config;
  shell::Context shell;  // window, policy, assets and the access list for the shell
};

// Parses "major.minor.patch[-pre][+build]"; throws std::invalid_argument when malformed.
SemVer parse_semver(const std::string& text);
// Parses "scheme://host[:port][/path]"; throws std::invalid_argument when malformed.
Url parse_url(const std::string& text);

// Assembles the context from the built-in constants. Runs once, on the context thread;
// a malformed constant throws (fatal for start-up).
AppContext build_app_context();

}  // namespace app
