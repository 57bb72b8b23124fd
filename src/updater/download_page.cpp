#include <gio/gio.h>

#include "app_config.gen.hpp"
#include "lib/app_context.h"
#include "lib/commands.h"

namespace app {

shell::Result<void> updater_open_download_page(shell::App*) {
  static const std::string uri = "https://" + parse_url(config::kServiceOrigin).host + "/updates/";
  // GIO hands the URI to the user's default handler as one argument; no shell is involved.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    if (error) g_error_free(error);  // the handler's own text is not the page's business
    return shell::Error{"Không mở được trang tải"};
  }
  return {};
}

}  // namespace app
