// Allocations through new (std::nothrow) that fail on demand, as they do when memory runs out.
// Linked into a test executable of its own: it replaces the operator for the whole process.
#pragma once

#include <atomic>

// While set, every new (std::nothrow) gives nullptr.
extern std::atomic<bool> g_failNothrowNew;
