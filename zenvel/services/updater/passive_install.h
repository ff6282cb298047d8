#pragma once

#include <zenvel/result.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zenvel::updater {

// Puts program in place of the executable file target: the new file is
// written beside it, flushed to disk, given the old file's mode and renamed
// over it, so that an interrupted install leaves the old program whole. A
// folder the user cannot write to (a system package) fails with a message
// that sends the user to the system's package manager; nothing is changed.
Result<void> install_passive(const std::filesystem::path& target,
                             std::span<const std::uint8_t> program, std::string_view product_name);

}  // namespace zenvel::updater
