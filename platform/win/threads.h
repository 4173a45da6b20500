// Threads with waitable handles, thread and process ids, priorities and Sleep.
#pragma once

#include "platform/win/handles.h"
#include "platform/win/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using _beginthreadex_proc_type = unsigned (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts routine(parameter) on a new thread. The handle is signalled when the routine returns;
// wait on it to join and close it when done (closing does not stop the thread). Threads get the
// system's default stack (8 MB on Linux), larger than any size the program asks for, so the stack
// size is not used. CREATE_SUSPENDED holds the routine until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C runtime's form: the same thread, its handle as an integer (0 on failure).
UINT_PTR _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type routine, void* parameter,
                        unsigned initFlag, unsigned* threadId);
// Starts a thread created suspended; returns the previous suspend count (1), 0 when it was running.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the routine runs, its return value afterwards.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);

// Priorities are scheduling hints. A valid priority is recorded (GetThreadPriority returns it) and
// applied to the system scheduler where the system allows it; an unprivileged process on Linux may
// not raise a thread above normal, and then the thread simply runs at normal priority. So callers
// never depend on it; FALSE only for an invalid handle or priority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// The pseudo handle of the calling thread (valid only for the calls above on this thread).
HANDLE GetCurrentThread();

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// Names the calling thread (at most 15 bytes are kept), so a list of a process's threads says
// which part of the program each belongs to.
void NameCurrentThread(const char* name);
