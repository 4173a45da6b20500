// The message queue: sent, posted, input, paint and timer messages, retrieved in the original
// system's priority order. One queue serves the user-interface thread; other threads post into it
// and send through it (a cross-thread send waits until the UI thread has handled the message).
#include <QRegion>

#include <atomic>
#include <chrono>
#include <future>

#include "platform/user/core.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

using Clock = std::chrono::steady_clock;

// A send from a thread other than the window's. The sender blocks on the future of result until
// ProcessSent sets it to the window procedure's return value. The shared pointer keeps the item
// alive for both the queue and the waiting sender.
struct Sent {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT> result;
};

// A timer with a non-null proc carries it in the WM_TIMER lParam, and DispatchMessage then calls
// it instead of the window procedure.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  Clock::time_point due;
  TIMERPROC proc;
};

BOOL PostFromAnyThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One mutex guards posted, sent, quit and the timer list. Construction registers PostFromAnyThread
// through InstallMessagePoster, so posting is routed here from the first use of Q().
struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  // The queue is a function-local static, so ui is whichever thread first calls Q().
  std::thread::id ui = std::this_thread::get_id();
  MSG last{};
  // Ids for timers without a window are drawn from here, one per SetTimer call.
  UINT_PTR nextTimerId = 0x7000;
  Queue() { InstallMessagePoster(&PostFromAnyThread); }
};

Queue& Q() {
  static Queue queue;
  return queue;
}

// Milliseconds since the first call. This is the time stamped on every message here.
DWORD Now() {
  static const Clock::time_point start = Clock::now();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

POINT CursorNow() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// Broadcasts and unknown windows are refused. A null hwnd makes a thread message. The time and
// cursor position are taken when the message is posted. The waiters are woken only after the lock
// is released.
BOOL PostFromAnyThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) return FALSE;
  if (hwnd && !Find(hwnd)) return FALSE;
  Queue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    q.posted.push_back(MSG{hwnd, message, wParam, lParam, Now(), CursorNow()});
  }
  WakeQueue();
  return TRUE;
}

// Stands in the queue for "the window with the keyboard focus when this message is taken out".
HWND const kFocusWhenRetrieved = reinterpret_cast<HWND>(static_cast<intptr_t>(-7));

// A window filter also accepts the window's children. A range of 0 to 0 accepts every message.
// Otherwise both ends are inclusive, so lo=0x100 and hi=0x108 take nine message numbers.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Items are popped one at a time, and the lock is released before each is handled, so a window
// procedure may post or send again without blocking on the queue's mutex.
void ProcessSent() {
  Queue& q = Q();
  for (;;) {
    std::shared_ptr<Sent> item;
    {
      std::lock_guard lock(q.mutex);
      if (q.sent.empty()) return;
      item = q.sent.front();
      q.sent.pop_front();
    }
    item->result.set_value(SendMessage(item->hwnd, item->message, item->wParam, item->lParam));
  }
}

// One retrieval attempt; true with *msg filled when a message is available.
bool Retrieve(LPMSG msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  // Pending sends are handled before any posted message is looked at, and they are never returned
  // to the caller.
  ProcessSent();
  Queue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    for (auto it = q.posted.begin(); it != q.posted.end();) {
      MSG m = *it;
      // The target of keyboard input is resolved here, before the filter is checked, so a filter
      // on the focus window finds its keys.
      if (m.hwnd == kFocusWhenRetrieved) {
        m.hwnd = KeyboardTarget();
        // No window takes keys now, or only one under a modal window: the key is dropped, as it
        // would have been.
        if (!m.hwnd || !IsWindowEnabled(GetAncestor(m.hwnd, GA_ROOT))) {
          it = q.posted.erase(it);
          continue;
        }
      }
      // Posted messages that do not match stay where they are, so a filtered retrieval keeps the
      // order of the others.
      if (!Matches(m, hwnd, lo, hi)) {
        ++it;
        continue;
      }
      *msg = m;
      if (remove) q.posted.erase(it);
      return true;
    }
    // WM_QUIT comes only after no posted message matches, and only for an unfiltered retrieval. A
    // peek without removal leaves the flag set.
    if (q.quit && hwnd == nullptr) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, Now(), CursorNow()};
      if (remove) q.quit = false;
      return true;
    }
  }
  // Paint and timer messages are made up on each attempt and never stored. The order is: posted,
  // then quit, then paint, then timers.
  if (HWND paint = NextWindowToPaint()) {
    MSG m{paint, WM_PAINT, 0, 0, Now(), CursorNow()};
    if (Matches(m, hwnd, lo, hi)) {
      *msg = m;
      return true;
    }
  }
  auto now = Clock::now();
  for (auto& t : q.timers) {
    if (t.due > now) continue;
    MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), Now(), CursorNow()};
    if (!Matches(m, hwnd, lo, hi)) continue;
    // The next due time counts from the retrieval, not from the old due time. A 100 ms timer taken
    // 350 ms late fires once, and is next due 100 ms after now.
    if (remove) t.due = now + std::chrono::milliseconds(t.interval);
    *msg = m;
    return true;
  }
  return false;
}

// Returns -1 when there are no timers, which means wait without limit, and 0 when a timer is
// already due. Otherwise one is added to the truncated wait: 2.4 ms left gives 2 + 1 = 3, so the
// wait does not end before the timer is due.
int MillisecondsToNextTimer() {
  Queue& q = Q();
  if (q.timers.empty()) return -1;
  auto now = Clock::now();
  auto next = q.timers.front().due;
  for (auto& t : q.timers) next = std::min(next, t.due);
  if (next <= now) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
}

// With a presenter, the wait runs in the Qt event loop, which Wake interrupts. Without one, it
// runs on the queue's condition variable.
void WaitForInput() {
  Queue& q = Q();
  int timeout = MillisecondsToNextTimer();
  if (Presenter* p = CurrentPresenter()) {
    p->Wait(timeout);
    return;
  }
  std::unique_lock lock(q.mutex);
  // Timers are not in the predicate. The timeout is what ends the wait for them.
  auto ready = [&] { return !q.posted.empty() || !q.sent.empty() || q.quit; };
  if (timeout < 0)
    q.wake.wait(lock, ready);
  else
    q.wake.wait_for(lock, std::chrono::milliseconds(timeout), ready);
}

std::mutex& AtomMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

bool IsUiThread() { return std::this_thread::get_id() == Q().ui; }

// Both wake paths are signalled, because a waiter may be blocked in either one.
void WakeQueue() {
  Q().wake.notify_all();
  if (Presenter* p = CurrentPresenter()) p->Wake();
}

// Keys are queued without a window. Retrieve gives them to the focus window at the time they are
// taken out.
void PostKeyboardInput(UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    q.posted.push_back(MSG{kFocusWhenRetrieved, message, wParam, lParam, Now(), CursorNow()});
  }
  WakeQueue();
}

// Only messages addressed exactly to hwnd are removed. Keys that are still unresolved stay queued.
void RemoveMessagesFor(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

void KillTimersFor(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

// Drains the queue without blocking. A WM_QUIT is posted again, so an outer GetMessage loop still
// ends.
void PumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace user

using namespace user;

// Returns 0 for an unknown window. On the window's own thread the procedure is called directly.
// From any other thread, the call queues the message and blocks until it has been handled.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (w->thread != std::this_thread::get_id()) {
    auto item = std::make_shared<Sent>();
    item->hwnd = hwnd;
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    auto result = item->result.get_future();
    {
      std::lock_guard lock(Q().mutex);
      Q().sent.push_back(item);
    }
    WakeQueue();
    return result.get();
  }
  return CallWindowProc(w->proc, hwnd, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// The thread id is ignored. Every thread message goes into the one queue with a null window.
BOOL PostThreadMessage(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessage(nullptr, message, wParam, lParam);
}

// Only a flag and the latest exit code are kept, so repeated calls yield a single WM_QUIT.
void PostQuitMessage(int exitCode) {
  Queue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    q.quit = true;
    q.quitCode = exitCode;
  }
  WakeQueue();
}

// After a miss, Wait(0) lets Qt deliver its pending events, which may queue input. Then there is
// exactly one retry.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT flags) {
  MSG m{};
  if (!Retrieve(&m, hwnd, lo, hi, flags & PM_REMOVE)) {
    if (Presenter* p = CurrentPresenter()) {
      p->Wait(0);  // let the platform deliver what it holds, without blocking
      if (!Retrieve(&m, hwnd, lo, hi, flags & PM_REMOVE)) return FALSE;
    } else {
      return FALSE;
    }
  }
  // Only removed messages change what GetMessageTime and GetMessagePos report.
  if (flags & PM_REMOVE) Q().last = m;
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
  MSG m{};
  while (!Retrieve(&m, hwnd, lo, hi, true)) WaitForInput();
  Q().last = m;
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

// Waits only when nothing is available. The check still handles any pending sends.
BOOL WaitMessage() {
  MSG m{};
  if (!Retrieve(&m, nullptr, 0, 0, false)) WaitForInput();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters arrive as WM_CHAR from the platform already; nothing to translate.
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = Find(msg->hwnd);
  if (!w) return 0;
  LRESULT r = CallWindowProc(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT && (w = Find(msg->hwnd)) && !w->update.isEmpty()) {
    // A window procedure that ignores WM_PAINT would be asked again forever; validate it like the
    // default handling would.
    ValidateRect(msg->hwnd, nullptr);
  }
  return r;
}

// Names are compared without case, so "MyMsg" and "mymsg" get the same number. Numbers run from
// 0xC000 to 0xFFFF, and a new name after that gets 0.
UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name) return 0;
  static std::map<std::string, UINT> atoms;
  static UINT next = 0xC000;
  std::string key = name;
  for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard lock(AtomMutex());
  auto it = atoms.find(key);
  if (it != atoms.end()) return it->second;
  if (next > 0xFFFF) return 0;
  atoms[key] = next;
  return next++;
}

DWORD GetMessageTime() { return Q().last.time; }
DWORD GetMessagePos() { return static_cast<DWORD>(MAKELONG(Q().last.pt.x, Q().last.pt.y)); }
BOOL InSendMessage() { return FALSE; }

// A window-less timer gets a fresh id on every call, so its id argument is ignored. A window timer
// with an existing id is restarted rather than added. With the 10 ms floor, an elapse of 0 fires
// every 10 ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !Find(hwnd)) return 0;
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  elapse = std::max<UINT>(elapse, 10);  // the original system's floor
  if (!hwnd) id = q.nextTimerId++;
  for (auto& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapse;
      t.due = Clock::now() + std::chrono::milliseconds(elapse);
      t.proc = proc;
      return hwnd ? 1 : id;
    }
  }
  q.timers.push_back(Timer{hwnd, id, elapse, Clock::now() + std::chrono::milliseconds(elapse), proc});
  q.wake.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

// TRUE only when a timer with that window and id was removed.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  size_t before = q.timers.size();
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return q.timers.size() != before;
}

namespace user {
// Gives other files the same millisecond clock as the message time stamps.
DWORD Clock_Now() { return Now(); }
}  // namespace user
