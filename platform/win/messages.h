// Posting a window message from any thread. The window layer owns the message queue and installs
// its poster when it starts; lower layers (the streaming runtime's event notification) post through
// here so that they do not depend on the window layer. Without a poster, posting fails.
#pragma once

#include "platform/win/types.h"

using MessagePoster = BOOL (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Installs (or, with nullptr, removes) the process's message poster.
void InstallMessagePoster(MessagePoster poster);
// Queues a message for a window; FALSE when no queue is installed or the window does not exist.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
