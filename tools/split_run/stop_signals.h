// How split_run learns that it is to stop: SIGINT and SIGTERM set a flag its loops look at.
#pragma once

#include <signal.h>

// The stop signal received (SIGINT or SIGTERM), 0 while none came.
extern volatile sig_atomic_t g_nStopSignal;

// Installs the handler and unblocks both signals (a parent may have blocked them), so that a
// signal that came before is taken now. Called before anything else.
void CatchStopSignals();
