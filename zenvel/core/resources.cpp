/*
 * Maps ResourceIds to shared resources under one mutex. add hands out ids from a counter, get_any
 * returns a shared reference that stays valid after a later close, and close removes the entry.
 */
#include <zenvel/resources.h>

namespace zenvel {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::scoped_lock lock(mutex_);
  // Ids come from an increasing counter and are not handed out again after close.
  ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get_any(ResourceId id) const {
  std::scoped_lock lock(mutex_);
  auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> released;  // dropped after the lock, so a destructor may use the table
  std::scoped_lock lock(mutex_);
  auto found = resources_.find(id);
  if (found == resources_.end())
    return false;
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

std::size_t ResourceTable::size() const {
  std::scoped_lock lock(mutex_);
  return resources_.size();
}

}  // namespace zenvel
