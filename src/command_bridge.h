#pragma once

#include <zenvel/invoke.h>

#include <cstddef>

namespace quillsum {

// handle_invoke with a bound of its own, for tests; handle_invoke uses max_reply_bytes.
bool handle_invoke(zenvel::Invoke& call, std::size_t reply_limit);

}  // namespace quillsum
