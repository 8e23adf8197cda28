// A child process's exit as tests wait for it: a hang is the failure, so the
// child is killed after a bound far beyond a normal exit.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zedra::test {

// The child's wait status, or nothing when it had to be killed.
inline std::optional<int> waitForExit(pid_t pid, std::chrono::seconds bound)
{
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

} // namespace zedra::test
