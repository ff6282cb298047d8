#pragma once

#include <zenvel/invoke.h>

#include <cstddef>

namespace quillsum {

// handle_invoke with bounds of its own, for tests: reply_limit for the full
// reply, page_reply_limit for the page's; handle_invoke uses max_reply_bytes
// and max_page_reply_bytes.
bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit, std::size_t page_reply_limit);

}  // namespace quillsum
