#pragma once

#include <zenvel/result.h>

#include <string>
#include <string_view>

#include "fs_scope.h"
#include "safe_file.h"

namespace zenvel::fs {

// The service's two text commands, with the scope checked on the path the
// system would really reach, so no "..", link or spelling leads outside it.
Result<std::string> read_text_file(const FsScope& scope, std::string_view path);
Result<void> write_text_file(const FsScope& scope, std::string_view path, std::string_view contents,
                             const WriteOptions& options = {});

}  // namespace zenvel::fs
