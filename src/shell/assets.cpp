/*
 * Serves the page's embedded files from a table sorted by path. find_asset picks an entry with
 * fallbacks, and decompress inflates it with Brotli. serve_entry then adds a content type and, for
 * HTML, a Content-Security-Policy made of the configured policy plus the script hashes.
 * serve_asset does all of this on every call, while AssetServer keeps decoded HTML documents by
 * entry path and counts decompressions.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // The binary search needs entries_ sorted in string_view's byte order; in an unsorted table,
  // lookups can miss entries that are present.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".woff2", "font/woff2"},   {".woff", "font/woff"},
      {".ttf", "font/ttf"},          {".svg", "image/svg+xml"},  {".png", "image/png"},
      {".json", "application/json"}, {".ico", "image/x-icon"},
  };
  for (const auto& k : kinds) {
    // Matching is case-sensitive, so "/logo.PNG" gets application/octet-stream.
    if (path.ends_with(k.ext)) return k.type;
  }
  return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset) {
  // The buffer is sized from the recorded length, so a stream that decodes to any other length
  // fails instead of giving a short or cut-off body.
  std::vector<std::uint8_t> out(asset.size);
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size,
                                    out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) return std::nullopt;
  return out;
}

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  std::string p(path.empty() ? "/" : path);
  const EmbeddedAsset* hit = table.find(p);
  if (!hit) hit = table.find(p + ".html");
  // Example: "/docs" tries "/docs", "/docs.html", then "/docs/index.html"; "/docs/" tries
  // "/docs/index.html". Anything still unmatched gets "/index.html".
  if (!hit) hit = table.find(p + (p.ends_with('/') ? "index.html" : "/index.html"));
  if (!hit) hit = table.find("/index.html");
  return hit;
}

namespace {

std::optional<ServedAsset> serve_entry(const PageAssets& assets, const EmbeddedAsset& hit,
                                       std::string_view policy) {
  auto body = decompress(hit);
  if (!body) return std::nullopt;

  ServedAsset served;
  served.path = std::string(hit.path);
  served.content_type = std::string(content_type_for(hit.path));
  served.body = std::move(*body);
  if (served.content_type == "text/html") {
    std::string csp(policy);
    csp += "; script-src 'self'";
    for (const auto& h : assets.script_hashes) csp += " " + h;
    if (auto it = assets.html_hashes.find(served.path); it != assets.html_hashes.end()) {
      for (const auto& h : it->second) csp += " " + h;
    }
    served.content_security_policy = std::move(csp);
  }
  return served;
}

}  // namespace

std::optional<ServedAsset> serve_asset(const PageAssets& assets, std::string_view path,
                                       std::string_view policy) {
  const EmbeddedAsset* hit = find_asset(assets.table, path);
  if (!hit) return std::nullopt;
  return serve_entry(assets, *hit, policy);
}

std::shared_ptr<const ServedAsset> AssetServer::serve(std::string_view path) {
  const EmbeddedAsset* hit = find_asset(assets_.table, path);
  if (!hit) return nullptr;
  // The cache is keyed by the resolved entry path, so "/" and "/index.html" share one decoded
  // document.
  if (auto it = documents_.find(hit->path); it != documents_.end()) return it->second;
  ++decoded_;
  auto served = serve_entry(assets_, *hit, policy_);
  if (!served) return nullptr;
  auto shared = std::make_shared<const ServedAsset>(std::move(*served));
  if (shared->content_type == "text/html") documents_.emplace(shared->path, shared);
  return shared;
}

}  // namespace shell
