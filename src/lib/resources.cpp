/*
 * Hands out ids for shared resources, starting at 1 and increasing, with every access under one
 * mutex. find returns null for an unknown or closed id, and close drops only the table's own
 * reference.
 */
#include "lib/resources.h"

namespace app {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  std::uint32_t rid = next_++;
  items_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  return items_.erase(rid) > 0;
}

ResourceTable& resource_table() {
  // Allocated once and never destroyed, so the table stays usable while other statics are torn
  // down at exit.
  static auto* table = new ResourceTable();
  return *table;
}

}  // namespace app
