#pragma once

#include <string_view>

namespace zenvel::opener {

// page.js: hands qualifying link clicks to open_url instead of following them.
extern const std::string_view page_js;

}  // namespace zenvel::opener
