// meshprobe: starts and stops a private Xvfb server.
#include "Headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Supplies an X display to a process that has none. EnsureDisplay searches for a free number,
// StartOn forks Xvfb and polls for its socket, and g_iServer then holds the child's pid for
// StopPrivateDisplay and OnSignal. The pid stays 0 while no server is owned, which turns a stop
// into a no-op.
pid_t g_iServer = 0;

bool Exists(const std::string& szPath)
{
    struct stat st;
    return stat(szPath.c_str(), &st) == 0;
}

void OnSignal(int iSignal)
{
    if (g_iServer > 0)
        kill(g_iServer, SIGTERM);
    // Raising the signal again under its default action lets the parent process see the true cause
    // of death.
    signal(iSignal, SIG_DFL);
    raise(iSignal);
}

void SleepMs(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Starts Xvfb on display n; true once its socket exists.
bool StartOn(int n, const std::string& szScreen)
{
    const std::string szDisplay = ":" + std::to_string(n);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        const int fd = open("/dev/null", O_RDWR);
        if (fd >= 0)
        {
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execlp("Xvfb", "Xvfb", szDisplay.c_str(), "-screen", "0", szScreen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit keeps the child from running exit handlers
        // inherited from the parent.
        _exit(127);
    }
    const std::string szSocket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200; ++i)
    {
        int iStatus = 0;
        if (waitpid(pid, &iStatus, WNOHANG) == pid)
            return false; // the server gave up (display taken, or no Xvfb)
        if (Exists(szSocket))
        {
            g_iServer = pid;
            return true;
        }
        SleepMs(50);
    }
    // Timed out after 200 waits of 50 ms: the child is stopped and reaped before the next number
    // is tried.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
}
} // namespace

void StopPrivateDisplay()
{
    if (g_iServer > 0)
    {
        kill(g_iServer, SIGTERM);
        waitpid(g_iServer, nullptr, 0);
        // Clearing the pid makes a second call harmless, such as the one at exit after an explicit
        // stop.
        g_iServer = 0;
    }
}

int PrivateDisplayPid()
{
    return static_cast<int>(g_iServer);
}

bool EnsureDisplay(int iWidth, int iHeight, std::string& szError)
{
    const char* szDisplay = std::getenv("DISPLAY");
    if (szDisplay != nullptr && szDisplay[0] != '\0')
        return true;
    const std::string szScreen = std::to_string(iWidth + 16) + "x" + std::to_string(iHeight + 16) + "x24";
    for (int n = 90; n < 190; ++n)
    {
        // Either a socket or a lock file marks the number as taken.
        if (Exists("/tmp/.X11-unix/X" + std::to_string(n)) || Exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        if (!StartOn(n, szScreen))
            continue;
        setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        std::atexit(StopPrivateDisplay);
        signal(SIGINT, OnSignal);
        signal(SIGTERM, OnSignal);
        signal(SIGHUP, OnSignal);
        return true;
    }
    szError = "no display: DISPLAY is unset and Xvfb could not be started";
    return false;
}
