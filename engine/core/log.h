// Log lines: one call writes one whole line and flushes it, so tagged diagnostic lines from
// the game interleave cleanly and tests that read a program's output see them at once.
// Engine warnings go to standard error with a "WARNING: " prefix.
#pragma once

#include <string>

namespace orv {

void log_out(const std::string& line);     // standard output
void log_err(const std::string& line);     // standard error
void log_warning(const std::string& msg);  // "WARNING: " + msg on standard error

// Counts warnings since start, so tests can check that something warned exactly once.
int warning_count();

}  // namespace orv
