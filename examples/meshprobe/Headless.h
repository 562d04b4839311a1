// meshprobe: a private X server for runs without a display.
#ifndef MESHPROBE_HEADLESS_H
#define MESHPROBE_HEADLESS_H

#include <string>

/// When DISPLAY is unset or empty: starts `Xvfb :N -screen 0 WxHx24
/// -nolisten tcp` on the first free display number N from 90 on, waits (up
/// to 10 s) for its socket /tmp/.X11-unix/XN, sets DISPLAY=:N and arranges
/// that the server is stopped when the process exits (normally or by
/// SIGINT/SIGTERM/SIGHUP). Does nothing when DISPLAY is set. Returns false
/// with a reason when no server could be started.
bool EnsureDisplay(int iWidth, int iHeight, std::string& szError);

/// Stops the server EnsureDisplay started, if any (also run at exit).
void StopPrivateDisplay();

/// Process id of the server EnsureDisplay started; 0 when none runs.
int PrivateDisplayPid();

#endif
