// Keeps a benchmark's log lines (stage lines, the drive log, warnings) out of its report
// while they still cost what they cost: standard output and error go to /dev/null for the
// life of the object.
//
//   { QuietOutput quiet; world->_run_stage(6); }
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietOutput {
  public:
    QuietOutput() : out_(dup(1)), err_(dup(2)) {
        std::fflush(stdout);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            close(null_fd);
        }
    }
    ~QuietOutput() {
        std::fflush(stdout);
        if (out_ >= 0) dup2(out_, 1), close(out_);
        if (err_ >= 0) dup2(err_, 2), close(err_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

  private:
    int out_, err_;
};
