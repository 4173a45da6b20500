#include "platform/win/messages.h"

#include <atomic>

namespace {
std::atomic<MessagePoster> g_poster{nullptr};
}

void InstallMessagePoster(MessagePoster poster) { g_poster.store(poster); }

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessagePoster poster = g_poster.load();
  return poster ? poster(hwnd, message, wParam, lParam) : FALSE;
}
