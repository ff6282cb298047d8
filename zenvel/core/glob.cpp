/*
 * Greedy wildcard matcher. On a mismatch after a '*', it restarts just past that star, with the
 * star covering one more text character, and keeps only the latest star as its backtrack point.
 */
#include "core/glob.h"

#include <cstddef>

namespace zenvel::detail {

bool glob_matches(std::string_view glob, std::string_view text, bool question_is_wildcard) {
  // One backtrack point is enough for a pattern of plain stars.
  std::size_t g = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      star_text = t;
    } else if (g < glob.size() &&
               ((question_is_wildcard && glob[g] == '?') || glob[g] == text[t])) {
      ++g;
      ++t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      // Example: "*b" against "ab". 'a' fails against 'b', so the star takes "a" and matching
      // resumes at t=1, where 'b' matches.
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace zenvel::detail
