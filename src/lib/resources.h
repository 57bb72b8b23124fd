#pragma once
// Objects the page holds by a numeric resource id (an open store, later a download),
// released with plugin:resources|close.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace app {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find(std::uint32_t rid) const;
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(find(rid));
  }
  // False when no such resource is open.
  bool close(std::uint32_t rid);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
  std::uint32_t next_ = 1;
};

// The program's one table, shared by the plug-ins.
ResourceTable& resource_table();

}  // namespace app
