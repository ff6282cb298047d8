#pragma once

#include <zenvel/result.h>

#include <string>
#include <string_view>

#include "fs_scope.h"
#include "safe_file.h"

namespace zenvel::fs {

// The service's commands: "read_text_file" (the file as text, bytes that are not
// UTF-8 replaced), "read_file" (its exact bytes, as base64 text) and
// "write_text_file". Each checks the scope on the path the system would really
// reach, so no "..", link or spelling leads outside it. The reading gives the
// file's bytes as they are; each command encodes them for its reply.
Result<std::string> read_text_file(const FsScope& scope, std::string_view path);
Result<void> write_text_file(const FsScope& scope, std::string_view path, std::string_view contents,
                             const WriteOptions& options = {});

}  // namespace zenvel::fs
