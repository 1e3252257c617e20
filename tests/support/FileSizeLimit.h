#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/** Runs body in a forked child, so that what it changes of the process (limits, user)
    stays there. Returns the child's exit code, body's result, or -1 when the child did not
    end normally. The child ends with _exit, so nothing of the test's own state is torn down
    twice. */
inline int runInChild (const std::function<int()>& body)
{
    const auto child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit (body());

    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

/** Runs body in a forked child whose files cannot grow beyond maxBytes, as on a full disk:
    a write past the limit fails with EFBIG (SIGXFSZ is ignored there). Returns as
    runInChild does. */
inline int runWithFileSizeLimit (rlim_t maxBytes, const std::function<int()>& body)
{
    return runInChild ([&] {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { maxBytes, maxBytes };
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            return 100;
        return body();
    });
}
