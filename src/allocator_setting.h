#pragma once

namespace quillsum {

// Sets the allocator, once at the start of a process, to keep the memory that
// a call frees for the next call: replies and line lists up to 32 MiB then come
// from the heap, instead of being mapped afresh and handed back to the system
// on every call. Returns false when the allocator refused a setting.
bool keep_freed_memory_between_calls();

}  // namespace quillsum
