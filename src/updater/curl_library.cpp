/*
 * Loads libcurl at run time and fills CurlLibrary with its entry points once; every later call
 * returns the same table or the same error.
 */
#include "updater/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace app::updater {

namespace {

// The library's run-time name (its ABI), not the development link name.
constexpr char kSoname[] = "libcurl.so.4";

template <typename F>
bool resolve(void* handle, const char* name, F& out) {
  // dlsym answers null for a missing symbol, which fails the lookup.
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

}  // namespace

shell::Result<const CurlLibrary*> curl_library() {
  static CurlLibrary lib;
  // Set only on failure; empty means the table is ready.
  static std::string error;
  static std::once_flag once;
  // Runs once even when several threads call; a failure is never retried.
  std::call_once(once, [] {
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      error = std::string("không mở được libcurl: ") + (why ? why : kSoname);
      return;
    }
    // The && chain stops at the first missing function.
    bool ok = resolve(handle, "curl_global_init", lib.global_init) &&
              resolve(handle, "curl_easy_init", lib.easy_init) &&
              resolve(handle, "curl_easy_setopt", lib.easy_setopt) &&
              resolve(handle, "curl_easy_perform", lib.easy_perform) &&
              resolve(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
              resolve(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
              resolve(handle, "curl_easy_strerror", lib.easy_strerror) &&
              resolve(handle, "curl_url", lib.url) &&
              resolve(handle, "curl_url_cleanup", lib.url_cleanup) &&
              resolve(handle, "curl_url_set", lib.url_set) &&
              resolve(handle, "curl_url_get", lib.url_get) &&
              resolve(handle, "curl_free", lib.free);
    if (!ok) {
      error = std::string("libcurl thiếu hàm cần dùng: ") + kSoname;
      return;
    }
    // Global setup runs only after every function resolved; the handle is not closed here, so the
    // pointers stay valid.
    lib.global_init(CURL_GLOBAL_DEFAULT);
  });
  if (!error.empty()) return shell::Error{error};
  return &lib;
}

}  // namespace app::updater
