/*
 * Checks each plug-in command against a grant built from generated constants. A call passes only
 * when its command name, its window label and its origin all match the grant.
 */
#include "lib/access_list.h"

#include <stdexcept>

#include "acl.gen.hpp"
#include "lib/app_context.h"

namespace app {

AccessList AccessList::from_config() {
  Url origin = parse_url(config::kAclOrigin);
  // The stored origin is rebuilt from scheme and host alone. A path other than "/" or an explicit
  // port would be dropped without notice, so it throws instead.
  if (origin.path != "/" || origin.port != -1) {
    throw std::invalid_argument(std::string("invalid access list origin: ") + config::kAclOrigin);
  }
  std::unordered_set<std::string> keys(std::begin(config::kAclKeys), std::end(config::kAclKeys));
  std::set<std::string> windows(std::begin(config::kAclWindows), std::end(config::kAclWindows));
  return AccessList(std::move(keys), std::move(windows), origin.scheme + "://" + origin.host);
}

bool AccessList::allows(const std::string& command, const std::string& window_label,
                        const std::string& origin) const {
  return keys_.contains(command) && windows_.contains(window_label) && origin == origin_;
}

}  // namespace app
