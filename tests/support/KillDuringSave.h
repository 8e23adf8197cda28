// Kills a process while it saves: a forked child calls save(0), save(1), ...
// in a loop and the parent ends it with SIGKILL at a random moment, several
// times over. After each kill the caller checks that the file is one whole
// version (the old or the new), never a part or nothing. Used for every file
// that holds the user's data or settings.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zedra::test {

// Runs `rounds` kills; `save(k)` writes version k (the caller alternates the
// content), `check(round)` runs in the parent after each kill. The first
// version is saved once before the loop starts, so the file always exists.
// Returns false when a child could not be started or ended on its own.
inline bool killDuringSave(int rounds, const std::function<void(unsigned)>& save, const std::function<void(int)>& check,
                           int maxDelayUs = 20000) {
    std::mt19937 random(12345);
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::close(ready[0]);
            save(0);
            const char one = 1;
            (void)!::write(ready[1], &one, 1);
            for (unsigned k = 1;; ++k) save(k);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // A random moment in the loop: the delay only spreads the kills over
        // its steps; what is checked does not depend on it.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % maxDelayUs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!started || !WIFSIGNALED(status)) return false;
        check(round);
    }
    return true;
}

} // namespace zedra::test
