#include "allocator_setting.h"

#include <malloc.h>

namespace quillsum {

bool keep_freed_memory_between_calls() {
  // Blocks up to the largest threshold glibc accepts come from the heap;
  // the heap keeps up to 64 MiB of free memory at its top.
  constexpr int mmap_threshold = 32 * 1024 * 1024;
  constexpr int trim_threshold = 64 * 1024 * 1024;
  const bool mmap_set = mallopt(M_MMAP_THRESHOLD, mmap_threshold) == 1;
  const bool trim_set = mallopt(M_TRIM_THRESHOLD, trim_threshold) == 1;
  return mmap_set && trim_set;
}

}  // namespace quillsum
