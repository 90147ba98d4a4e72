#pragma once
// Runs a piece of work in a child process of its own, so that its peak memory (ru_maxrss) and
// CPU time are its own. The result must be trivially copyable: it comes back through a pipe.

#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

template <class Result>
struct ChildRun {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // user + system time of the child
    long peakKb = 0;
    long pageFaults = 0;  // minor faults: memory first touched
    Result result{};
    bool ok = false;
};

template <class Result>
ChildRun<Result> RunInChild(const std::function<Result()>& work)
{
    static_assert(std::is_trivially_copyable_v<Result>);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QElapsedTimer timer;
        timer.start();
        ChildRun<Result> m;
        try {
            m.result = work();
            m.ok = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
        }
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        [[maybe_unused]] auto n = write(fds[1], &m, sizeof m);
        close(fds[1]);
        _exit(m.ok ? 0 : 1);
    }
    close(fds[1]);
    ChildRun<Result> m;
    if (read(fds[0], &m, sizeof m) != sizeof m)
        m.ok = false;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.peakKb = usage.ru_maxrss;
    m.pageFaults = usage.ru_minflt;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}
