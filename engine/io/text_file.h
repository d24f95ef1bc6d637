// Whole-file reads and writes of text. write_text_file_atomic replaces the file through a
// temporary file in the same folder (write, flush, sync, rename), so a crash or a full disk
// leaves either the old file or the new one, never half of either.
#pragma once

#include <optional>
#include <string>

namespace orv {

std::optional<std::string> read_text_file(const std::string& path);
bool write_text_file_atomic(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

}  // namespace orv
