// What both of split_run's paths share: how a file name is printed and how a stop signal is caught.
#pragma once

#include <signal.h>

#include <string>

// The stop signal received (SIGINT or SIGTERM), 0 while none came.
extern volatile sig_atomic_t g_nStopSignal;
void CatchStopSignals();

// A file name as one line of output: a backslash doubled and control characters as \xNN, so a
// newline in a name cannot fake a line of its own.
std::string EscapedName(const char* name);
