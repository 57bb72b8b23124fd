/*
 * Opens a URI with GIO's default handler for its scheme and turns a GError into the shell's error
 * text.
 */
#include "lib/uri_opener.h"

#include <gio/gio.h>

namespace app {

shell::Result<void> open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  shell::Error failure{error ? error->message : "không mở được trình duyệt"};
  if (error) g_error_free(error);
  return failure;
}

}  // namespace app
