#pragma once

#include <string_view>

namespace zenvel::dialog {

// page.js: replaces the page's alert and confirm.
extern const std::string_view page_js;

}  // namespace zenvel::dialog
