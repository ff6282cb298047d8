#pragma once

#include <string_view>

namespace zenvel::detail {

// "*" matches any run of characters; "?" one character when
// question_is_wildcard, else itself; every other character itself.
bool glob_matches(std::string_view glob, std::string_view text, bool question_is_wildcard);

}  // namespace zenvel::detail
