#pragma once

// Host objects the page holds by number (menus, menu items, images, ...).
// Ids start at 1 and are never reused within a process; thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace zenvel {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource when id holds one of type T, else null.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(get_any(id));
  }
  [[nodiscard]] std::shared_ptr<Resource> get_any(ResourceId id) const;

  // Drops the table's hold; false for an unknown id. Holders elsewhere keep
  // the object alive until they go.
  bool close(ResourceId id);

  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace zenvel
