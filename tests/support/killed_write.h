// For tests of atomic file replacement: runs a write in a child process that puts half of
// its first low-level write down and then dies by SIGKILL, as a game killed in the middle
// of saving would. The caller then checks that the old file is still whole.
//
//   ASSERT_TRUE(orv::test::write_killed_halfway([] { World w; w._settings_save(); }));
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "engine/io/text_file.h"

namespace orv::test {

// True when the child died by SIGKILL inside the write.
inline bool write_killed_halfway(const std::function<void()>& write) {
    fflush(nullptr);  // nothing buffered is written twice
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        set_write_hook([](int fd, const char* data, size_t size) -> long {
            long n = ::write(fd, data, size / 2);
            (void)n;
            ::kill(::getpid(), SIGKILL);
            return -1;
        });
        write();
        _exit(0);  // not reached when the write happened
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace orv::test
