// Whole-file reads and writes of text. write_text_file_atomic replaces the file through a
// temporary file in the same folder (write, flush, sync, rename), so a crash or a full disk
// leaves either the old file or the new one, never half of either.
//
//   int err = write_file_atomic(path, text);   // 0, or the errno of the failing step
//
// Tests can replace the low-level write with a hook (set_write_hook) to make a write fail
// or stop half-way and check that the previous file survives.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace orv {

// Reads the whole file; nullopt when it cannot be opened or read, or is over max_bytes.
std::optional<std::string> read_text_file(const std::string& path, size_t max_bytes = size_t(1)
                                                                                      << 30);
bool write_text_file_atomic(const std::string& path, const std::string& text);
// The same, returning 0 on success or the errno of the step that failed (EIO when unknown).
int write_file_atomic(const std::string& path, const std::string& data);
// Deletes the temporaries (PATH.tmpPID) that writers killed mid-write left beside path;
// those of running processes stay. Returns how many went. write_file_atomic calls it.
int remove_stale_temporaries(const std::string& path);
bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);

// Signature of ::write. A hook returns what ::write would, setting errno on failure.
using WriteHook = std::function<long(int fd, const char* data, size_t size)>;
// Replaces the raw write used by write_file_atomic (empty: the real ::write). Returns the
// previous hook. Meant for tests; not thread-safe against concurrent writers.
WriteHook set_write_hook(WriteHook hook);

}  // namespace orv
