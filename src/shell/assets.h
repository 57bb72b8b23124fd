#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One file of the built page, compressed with Brotli.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html" or "/assets/<name>-<hash>.<ext>"
  std::span<const std::uint8_t> compressed;
  std::size_t size;  // uncompressed length
};

// Read-only table of the page's files, sorted by path. Built into the program.
class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> sorted) : entries_(sorted) {}

  const EmbeddedAsset* find(std::string_view path) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The tables that start-up hands to the shell with the page.
struct PageAssets {
  AssetTable table{{}};
  std::vector<std::string> script_hashes;  // "'sha256-<base64>'" per script module
  std::map<std::string, std::vector<std::string>> html_hashes;  // per HTML document
};

// What the asset handler sends back for one request.
struct ServedAsset {
  std::string path;  // the table entry actually served
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::optional<std::string> content_security_policy;  // HTML documents only
};

// Answers a request path from the table alone: the path, then path + ".html", then
// path + "/index.html", else the entry document. Never touches the file system.
// `policy` is the configured policy; HTML answers get it plus the script-src directive.
// Any thread.
std::optional<ServedAsset> serve_asset(const PageAssets& assets, std::string_view path,
                                       std::string_view policy);

// The table entry that serve_asset answers `path` with; null only for an empty table.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// serve_asset with the documents kept once decoded: every page load asks for the entry
// document first, and decompressing it each time costs the window thread. Other files are
// decoded per request. Not thread-safe; one thread.
class AssetServer {
 public:
  AssetServer(const PageAssets& assets, std::string policy)
      : assets_(assets), policy_(std::move(policy)) {}

  std::shared_ptr<const ServedAsset> serve(std::string_view path);
  // How many times a file was decompressed (for tests).
  std::size_t decoded() const { return decoded_; }

 private:
  const PageAssets& assets_;
  std::string policy_;
  std::map<std::string, std::shared_ptr<const ServedAsset>, std::less<>> documents_;
  std::size_t decoded_ = 0;
};

// Content type by the path's extension.
std::string_view content_type_for(std::string_view path);

// Brotli decompression of one table entry; empty on a corrupt entry.
std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset);

}  // namespace shell
