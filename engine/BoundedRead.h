#pragma once
// Reading a small file whole, up to a limit: a scenario, a token file, a
// local manifest. A file that holds more than the limit, or never ends (a
// device such as /dev/zero, a pipe), is refused once limit + 1 bytes have
// come, so no input makes the reader hold more than that. Any thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Result.h"

namespace obl {

/// The whole file, or why it was not read whole: the system's error (a
/// folder reads as "Is a directory"), or std::errc::file_too_large when it
/// holds more than `limit` bytes.
[[nodiscard]] Result<std::string, std::error_code> ReadFileBounded(const std::filesystem::path& path,
                                                                   std::size_t limit);

}  // namespace obl
