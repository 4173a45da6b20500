// Window classes, the window table and tree, styles, text, geometry, visibility and enabling.
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "platform/user/core.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// Class names are compared case-insensitively because every lookup goes through this function. The
// cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Shared registry for every window and class. The windows map owns each Window through a
// unique_ptr, so a Window lives exactly as long as its entry. Handles are just the map keys cast
// to HWND.
struct Table {
  std::recursive_mutex mutex;  // guards the maps; windows themselves live on the UI thread
  std::map<UINT_PTR, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;                                   // z-order, topmost first
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
  // Each new window takes the current value and then raises it by 0x10, giving handles 0x100,
  // 0x110, 0x120 and so on. Handles therefore start above the special insertAfter values 0, 1, -1
  // and -2.
  UINT_PTR nextHandle = 0x100;
  // Only RegisterClass uses this, as its return value. Every class lookup in this file goes by
  // name.
  ATOM nextAtom = 0xC000;
};
// The table is a function-local static, so it is built on first use and its initialisation is
// thread-safe under C++11.
Table& T() {
  static Table table;
  return table;
}

// Per-thread and one-shot: the next CreateWindowEx on this thread takes the hook and clears it, so
// later windows are unaffected.
thread_local CreationHook t_creationHook = nullptr;
thread_local void* t_creationContext = nullptr;

// Used only when CreateWindowEx gets CW_USEDEFAULT as its width, and then for both dimensions.
constexpr int kDefaultWidth = 320, kDefaultHeight = 240;

// Frame thickness in pixels on each side. A child with WS_BORDER gets 1, so a 100x50 child has a
// 98x48 client area starting at (1,1). A client edge gives 2 and takes precedence over a border.
int FrameWidth(const Window* w) {
  if (IsTopLevel(w)) return TopLevelFrameWidth(w->style, w->exStyle);
  if (w->exStyle & WS_EX_CLIENTEDGE) return 2;
  if ((w->style & WS_BORDER) || (w->exStyle & WS_EX_STATICEDGE)) return 1;
  return 0;
}

// Removes the handle from whichever list holds it: the parent's children for a child, the
// top-level list otherwise. The callers shown hold the table mutex while calling it.
void RemoveFromZOrder(Window* w) {
  auto& list = w->parent ? Find(w->parent)->children : T().topLevel;
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

}  // namespace

// Returns a raw pointer that stays valid only until SendNcDestroyAndFree releases the window. That
// is why code after any SendMessage looks the handle up again.
Window* Find(HWND hwnd) {
  std::lock_guard lock(T().mutex);
  auto it = T().windows.find(reinterpret_cast<UINT_PTR>(hwnd));
  return it == T().windows.end() ? nullptr : it->second.get();
}

// Only the parent link counts, so an owned pop-up with an owner but no parent is still top-level.
bool IsTopLevel(const Window* w) { return w->parent == nullptr; }

// WS_CAPTION is WS_BORDER|WS_DLGFRAME, so the equality test needs both bits. A full caption gives
// 0, a dialog frame alone gives 3 and a border alone gives 1.
int TopLevelFrameWidth(DWORD style, DWORD exStyle) {
  if ((style & WS_CAPTION) == WS_CAPTION) return 0;
  if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME)) return 3;
  return (style & WS_BORDER) ? 1 : 0;
}

// Follows parent links only, never owner links, so an owned pop-up is its own top.
Window* Top(Window* w) {
  while (w && w->parent) w = Find(w->parent);
  return w;
}

// Returns a copy, so callers may destroy or reorder windows while iterating.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard lock(T().mutex);
  return T().topLevel;
}

// The client area is the window rect inset by the frame, with the size clamped at zero. A 10x4
// window with frame 3 gives width 4 and height max(0,-2) = 0.
QRect ClientRectInWindow(const Window* w) {
  int b = FrameWidth(w);
  return QRect(b, b, std::max(0, w->rect.width() - 2 * b), std::max(0, w->rect.height() - 2 * b));
}

// A child's rect is relative to its parent's client area, so the recursion adds up each level. A
// top-level at (100,50) with frame 0 and a child at (10,20) give (110,70).
QPoint WindowOriginScreen(const Window* w) {
  if (IsTopLevel(w)) return w->rect.topLeft();
  return ClientOriginScreen(Find(w->parent)) + w->rect.topLeft();
}

QPoint ClientOriginScreen(const Window* w) { return WindowOriginScreen(w) + ClientRectInWindow(w).topLeft(); }

// The result is relative to the outer top-left of the top-level window, because top->rect is
// already in screen coordinates.
QPoint ClientOriginInTop(const Window* w) {
  const Window* top = Top(const_cast<Window*>(w));
  return ClientOriginScreen(w) - top->rect.topLeft();
}

// A window counts as visible only if it and every ancestor carry WS_VISIBLE.
bool IsVisibleChain(const Window* w) {
  for (; w; w = w->parent ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Returns w's visible client area in w's client coordinates. It starts from the whole client,
// intersects w's shape and removes visible children when clipping. It then climbs the tree,
// removing siblings above each level and intersecting each ancestor's client area and shape.
QRegion VisibleClientRegion(const Window* w, bool clipChildren) {
  // Work in the window's client coordinates, walking up the tree.
  QRect client = ClientRectInWindow(w);
  QRegion visible(QRect(QPoint(0, 0), client.size()));
  // Shapes are stored in window coordinates, hence the shift by the client offset.
  if (w->shape) visible &= w->shape->translated(-client.topLeft());
  if (clipChildren || (w->style & WS_CLIPCHILDREN)) {
    for (HWND c : w->children) {
      const Window* child = Find(c);
      if (!child || !(child->style & WS_VISIBLE)) continue;
      // A child's shape is in its own window coordinates. It is shifted into the parent's client
      // coordinates, then cut to the child's rect.
      QRegion area = child->shape ? child->shape->translated(child->rect.topLeft()) : QRegion(child->rect);
      visible -= area & QRegion(child->rect);
    }
  }
  // Adding offset to a point in cur's window coordinates gives w's client coordinates. For
  // example, w with frame 1 at (10,20) under a parent with frame 2 gives offsets (-1,-1), then
  // (-11,-21), then (-13,-23).
  QPoint offset = -client.topLeft();  // from the current window's coordinates to w's client
  const Window* cur = w;
  while (cur->parent) {
    const Window* parent = Find(cur->parent);
    if (cur->style & WS_CLIPSIBLINGS) {
      for (HWND s : parent->children) {
        // Earlier entries in children lie above later ones in z-order, so the scan stops at cur
        // itself.
        if (s == cur->handle) break;  // only siblings above
        const Window* sib = Find(s);
        if (!sib || !(sib->style & WS_VISIBLE)) continue;
        // The sibling rect is in the parent's client coordinates. Subtracting cur's position first
        // converts it into cur's window coordinates.
        visible -= QRegion(sib->rect).translated(offset - cur->rect.topLeft());
      }
    }
    // Into the parent's client coordinates.
    offset -= cur->rect.topLeft();
    // At this point offset maps the parent's client coordinates. The step after the intersection
    // turns it into the parent's window coordinates for the next loop.
    QRect pclient = ClientRectInWindow(parent);
    QRegion parentArea(QRect(QPoint(0, 0), pclient.size()));
    if (parent->shape) parentArea &= parent->shape->translated(-pclient.topLeft());
    visible &= parentArea.translated(offset);
    offset -= pclient.topLeft();
    cur = parent;
  }
  return visible;
}

// ---- classes ----

}  // namespace user

using namespace user;

// Rejects a null class, a missing name or procedure, integer-atom names, and names already present
// in any letter case. In each of these cases it returns 0.
ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  std::lock_guard lock(T().mutex);
  std::string key = Lower(wc->lpszClassName);
  if (T().classes.count(key)) return 0;  // already registered
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  // The class keeps its own copy of the descriptor. The name pointer is then redirected to
  // cls->name so it outlives the caller's string, and the menu name is dropped.
  cls->wc = *wc;
  cls->wc.lpszClassName = cls->name.c_str();
  cls->wc.lpszMenuName = nullptr;
  T().classes[key] = cls;
  return T().nextAtom++;
}

// The instance is ignored. Windows already created keep their shared_ptr to the class and go on
// working.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  std::lock_guard lock(T().mutex);
  return T().classes.erase(Lower(className)) ? TRUE : FALSE;
}

// Calls EnsureStandardClasses before taking the lock, then returns a shared reference that can
// outlive unregistering.
static std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  EnsureStandardClasses();
  std::lock_guard lock(T().mutex);
  auto it = T().classes.find(Lower(name));
  return it == T().classes.end() ? nullptr : it->second;
}

// A null wc lets callers just test whether the class exists.
BOOL GetClassInfo(HINSTANCE, LPCSTR className, LPWNDCLASS wc) {
  auto cls = FindClass(className);
  if (!cls) return FALSE;
  if (wc) *wc = cls->wc;
  return TRUE;
}

// Truncates to maxCount-1 characters and always terminates. For "Button" with maxCount 4, it
// writes "But" and returns 3.
int GetClassName(HWND hwnd, LPSTR buffer, int maxCount) {
  Window* w = Find(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
  std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// Only these three indices are answered; any other index gives 0.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(w->cls->wc.hbrBackground);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(w->cls->wc.hCursor);
    case GCL_STYLE:
      return w->cls->wc.style;
  }
  return 0;
}

// The hook runs for the next window this thread creates, after its handle is in the table and
// before WM_NCCREATE.
void user::SetCreationHook(CreationHook hook, void* context) {
  t_creationHook = hook;
  t_creationContext = context;
}

// ---- creation and destruction ----

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parentOrOwner, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  (void)IsUiThread();  // the first window starts the queue on this thread
  // Each failure here returns nullptr before anything is allocated: an unknown class, a handle
  // that names no window, or WS_CHILD without a parent.
  auto cls = FindClass(className);
  if (!cls) return nullptr;
  Window* parent = parentOrOwner ? Find(parentOrOwner) : nullptr;
  if (parentOrOwner && !parent) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // WS_VISIBLE is held back and applied through ShowWindow only after WM_CREATE succeeds, so a
  // half-built window is never shown.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->instance = instance;
  w->thread = std::this_thread::get_id();
  // cbWndExtra bytes are rounded up to whole 8-byte slots. 12 gives (12+7)/8 = 2 slots, and a
  // negative value gives 0.
  w->extra.assign(static_cast<size_t>(std::max(0, cls->wc.cbWndExtra) + 7) / 8, 0);
  if (style & WS_CHILD) {
    w->parent = parentOrOwner;
    w->id = reinterpret_cast<LONG_PTR>(menuOrId);
  } else if (parent) {
    // Without WS_CHILD, the given window becomes the owner, lifted to its top-level root.
    w->owner = Top(parent)->handle;
  }
  // CW_USEDEFAULT in x resets y as well. In width, it supplies both 320 and 240 and ignores the
  // height argument.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  w->rect = QRect(x, y, std::max(0, width), std::max(0, height));
  {
    std::lock_guard lock(T().mutex);
    w->handle = reinterpret_cast<HWND>(T().nextHandle);
    T().nextHandle += 0x10;
    T().windows[reinterpret_cast<UINT_PTR>(w->handle)] = std::move(owned);
    // A top-level window goes to the front of the list, which makes it topmost.
    if (w->parent)
      parent->children.push_back(w->handle);  // new children go to the bottom: creation order is tab order
    else
      T().topLevel.insert(T().topLevel.begin(), w->handle);
  }
  HWND hwnd = w->handle;
  // Top-level windows call ResizeBacking here, before any message reaches them.
  if (IsTopLevel(w)) ResizeBacking(w);

  // The hook is cleared before it runs, so windows created inside the hook do not trigger it
  // again.
  if (t_creationHook) {
    CreationHook hook = t_creationHook;
    t_creationHook = nullptr;
    hook(hwnd, t_creationContext);
  }

  // The braces fill the struct positionally, which is why height precedes width. style keeps the
  // caller's WS_VISIBLE bit.
  CREATESTRUCT cs{param,      instance,  menuOrId, parentOrOwner, height, width, y, x, static_cast<LONG>(style),
                  windowName, className, exStyle};
  // If WM_NCCREATE returns 0 or WM_CREATE returns -1, the window is destroyed and creation yields
  // nullptr.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A creation handler may have destroyed the window itself; each later step re-checks the handle
  // for the same reason.
  if (!Find(hwnd)) return nullptr;
  w = Find(hwnd);
  SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(w->rect.width(), w->rect.height()));
  if (Find(hwnd)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.x(), w->rect.y()));
  // Children are shown without activation; top-level windows are shown and activated.
  if (Find(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  return Find(hwnd) ? hwnd : nullptr;
}

// WM_DESTROY goes top-down: the parent first, then each child. The flag is set before the message,
// and the child list is copied because handlers may change it.
static void SendDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->destroying = true;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroy(c);
}

// WM_NCDESTROY goes bottom-up, with children freed before their parent. Timers, queued messages
// and other records of the handle are dropped before the entry leaves the table.
static void SendNcDestroyAndFree(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendNcDestroyAndFree(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = Find(hwnd);
  if (!w) return;
  KillTimersFor(hwnd);
  RemoveMessagesFor(hwnd);
  ForgetWindow(hwnd);
  if (IsTopLevel(w) && CurrentPresenter()) CurrentPresenter()->Destroyed(hwnd);
  // The Window is moved out under the lock and destroyed when the function returns, after the
  // mutex is already released.
  std::unique_ptr<Window> dead;
  {
    std::lock_guard lock(T().mutex);
    RemoveFromZOrder(w);
    auto it = T().windows.find(reinterpret_cast<UINT_PTR>(hwnd));
    dead = std::move(it->second);
    T().windows.erase(it);
  }
}

// Owned top-level windows are destroyed first. The window is then hidden, sent WM_DESTROY down its
// tree, and freed from the leaves up.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->destroying && !w->children.empty() && false) return FALSE;
  // Owned pop-ups go first, as on the original system.
  for (HWND top : TopLevelWindows()) {
    Window* t = Find(top);
    if (t && t->owner == hwnd) DestroyWindow(top);
  }
  // Destroying an owned window may already have destroyed this one.
  if ((w = Find(hwnd)) == nullptr) return FALSE;
  if (w->style & WS_VISIBLE) ShowWindow(hwnd, SW_HIDE);
  SendDestroy(hwnd);
  SendNcDestroyAndFree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// Walks parent links only. Owners do not count, and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Returns the parent for a child window and the owner for a top-level one.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

// Only re-parents an existing child to an existing window. A top-level child or a null newParent
// returns nullptr with nothing changed.
HWND SetParent(HWND child, HWND newParent) {
  Window* w = Find(child);
  Window* p = newParent ? Find(newParent) : nullptr;
  if (!w || (newParent && !p) || !w->parent || !p) return nullptr;
  HWND old = w->parent;
  {
    std::lock_guard lock(T().mutex);
    // The window must leave its old list before w->parent changes, because RemoveFromZOrder finds
    // the list through that field.
    RemoveFromZOrder(w);
    w->parent = newParent;
    // The moved child becomes the topmost among its new siblings.
    p->children.insert(p->children.begin(), child);
  }
  if (w->style & WS_VISIBLE) {
    InvalidateRect(old, nullptr, TRUE);
    InvalidateRect(child, nullptr, TRUE);
  }
  return old;
}

// The window is created once, on the first call, by the static initialiser. It is a hidden
// WS_POPUP the size of the screen metrics, 1920x1080.
HWND GetDesktopWindow() {
  // A window that stands for the screen: it has no pixels of its own.
  static HWND desktop = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "#32769";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "#32769", "", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    return h;
  }();
  return desktop;
}

// Siblings come from the parent's children, or from the top-level list for a top-level window. In
// both lists the front is the top of the z-order.
HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  std::vector<HWND> siblings = w->parent ? Find(w->parent)->children : TopLevelWindows();
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      // GW_HWNDNEXT gives the window just below in z-order, and nullptr for the bottom one.
      return (it + 1 != siblings.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
      return it != siblings.begin() ? *(it - 1) : nullptr;
  }
  return nullptr;
}

// A null handle asks for the topmost top-level window.
HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto tops = TopLevelWindows();
    return tops.empty() ? nullptr : tops.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// GA_PARENT gives the parent, which is null for top-level windows. GA_ROOTOWNER follows owners
// past the root for as long as they exist. Any other flag behaves as GA_ROOT.
HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  Window* top = Top(w);
  if (flags == GA_ROOTOWNER)
    while (top->owner && Find(top->owner)) top = Find(top->owner);
  return top->handle;
}

// Searches direct children only, in z-order, and returns the first whose id matches.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (Window* child = Find(c); child && static_cast<int>(child->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

// ---- window data ----

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_ID:
      return w->id;
  }
  if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size()) return w->extra[index / 8];
  return DialogLongPtr(w, index, nullptr);
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // The old value is read through the getter first, so every branch returns what was stored
  // before.
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_USERDATA:
      w->userData = value;
      return old;
    case GWLP_ID:
      w->id = value;
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The same assignment serves both style words, but only GWL_STYLE keeps its previous
      // WS_VISIBLE bit.
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      DWORD visible = field & WS_VISIBLE;
      field = static_cast<DWORD>(value);
      if (index == GWL_STYLE) field = (field & ~WS_VISIBLE) | visible;  // ShowWindow alone changes visibility
      // wParam carries the index; lParam is 0.
      SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
      return old;
    }
  }
  if (index >= 0 && index % 8 == 0 && static_cast<size_t>(index / 8) < w->extra.size()) {
    w->extra[index / 8] = value;
    return old;
  }
  // Indices outside the named fields and the extra slots are written through DialogLongPtr.
  DialogLongPtr(w, index, &value);
  return old;
}

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
  Window* w = Find(hwnd);
  if (!w || !name) return FALSE;
  // Setting an existing name replaces its handle.
  w->props[name] = data;
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

// Returns the handle that was stored, or nullptr if the name is absent.
HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

// ---- text ----

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // The buffer is emptied first, so a window that ignores WM_GETTEXT still yields an empty string.
  buffer[0] = 0;
  return static_cast<int>(
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  // A null text is sent as an empty string.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // When signed, the bits are read as an int, so 0xFFFFFFFF becomes "-1".
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dialog, id, s.c_str());
}

// Skips leading whitespace and accepts a '-' only when signed. It needs at least one digit and
// stops at the first non-digit. "  -12abc" signed gives 0xFFFFFFF4 with translated set to TRUE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  std::string text = GetText(GetDlgItem(dialog, id));
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') negative = true, ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
  unsigned long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // Checking after every digit keeps v far below the limit of unsigned long long.
    if (v > 0xFFFFFFFFull) return 0;
  }
  // Signed input accepts up to 2147483647, or 2147483648 when negative.
  if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

// Asks for the length, reserves one extra byte for the terminator, then trims to the count
// actually copied.
std::string user::GetText(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// ---- geometry ----

static void ToRECT(const QRect& r, LPRECT out) {
  out->left = r.left();
  out->top = r.top();
  out->right = r.left() + r.width();
  out->bottom = r.top() + r.height();
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  ToRECT(QRect(WindowOriginScreen(w), w->rect.size()), rect);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  // The client rect always starts at (0,0).
  ToRECT(QRect(QPoint(0, 0), ClientRectInWindow(w).size()), rect);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  QPoint o = ClientOriginScreen(w);
  point->x += o.x();
  point->y += o.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  QPoint o = ClientOriginScreen(w);
  point->x -= o.x();
  point->y -= o.y();
  return TRUE;
}

// A null or unknown handle stands for the screen, with origin (0,0). The return value packs dx and
// dy into the low and high words. Mapping from client origin (110,70) to (100,50) adds (10,20) to
// each point.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  QPoint a = from ? (Find(from) ? ClientOriginScreen(Find(from)) : QPoint()) : QPoint();
  QPoint b = to ? (Find(to) ? ClientOriginScreen(Find(to)) : QPoint()) : QPoint();
  QPoint d = a - b;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += d.x();
    points[i].y += d.y();
  }
  return MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y()));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Sizes are clamped at zero. HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST all move the window to the
// front, and HWND_BOTTOM moves it to the end. Any other handle places it just after that window,
// or at the end if that window is absent.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  QRect old = w->rect;
  QRect now(flags & SWP_NOMOVE ? old.x() : x, flags & SWP_NOMOVE ? old.y() : y,
            flags & SWP_NOSIZE ? old.width() : std::max(0, cx), flags & SWP_NOSIZE ? old.height() : std::max(0, cy));
  // Visibility is read before anything changes, so repainting follows the state the window had
  // when the call started.
  bool visible = IsVisibleChain(w);
  if (!(flags & SWP_NOZORDER)) {
    std::lock_guard lock(T().mutex);
    auto& list = w->parent ? Find(w->parent)->children : T().topLevel;
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
      list.insert(list.begin(), hwnd);
    else if (insertAfter == HWND_BOTTOM)
      list.push_back(hwnd);
    else {
      auto it = std::find(list.begin(), list.end(), insertAfter);
      list.insert(it == list.end() ? list.end() : it + 1, hwnd);
    }
  }
  w->rect = now;
  if (IsTopLevel(w) && now.size() != old.size()) ResizeBacking(w);
  // The parent repaints the union of the old and new rects, and the window repaints its whole
  // client.
  if (visible && !(flags & SWP_NOREDRAW) && (now != old || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))) {
    if (w->parent) {
      Window* p = Find(w->parent);
      InvalidateClient(p, QRegion(old) | QRegion(now), true, 1);
    }
    InvalidateClient(w, QRegion(QRect(QPoint(0, 0), ClientRectInWindow(w).size())), true, 1);
  }
  if (IsTopLevel(w) && CurrentPresenter() && (now != old)) CurrentPresenter()->Moved(hwnd);
  if (now.topLeft() != old.topLeft()) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(now.x(), now.y()));
  // WM_SIZE carries the client size, which is the new rect minus the frame.
  if (Find(hwnd) && now.size() != old.size()) {
    QRect c = ClientRectInWindow(Find(hwnd));
    SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
  }
  if (!Find(hwnd)) return FALSE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Fixed values with no platform query; any unlisted index returns 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return 1920;
    case SM_CYSCREEN:
      return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 19;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
  }
  return 0;
}

UINT GetDoubleClickTime() { return 500; }

// ---- visibility and enabling ----

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && IsVisibleChain(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

// Returns the previous visibility. Minimize commands only set WS_MINIMIZE and return without
// changing visibility. SW_RESTORE clears the flag and then carries on as a show.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
    w->style |= WS_MINIMIZE;
    if (CurrentPresenter() && IsTopLevel(w)) CurrentPresenter()->Moved(hwnd);
    return wasVisible;
  }
  if (cmd == SW_RESTORE && (w->style & WS_MINIMIZE)) {
    w->style &= ~WS_MINIMIZE;
    if (CurrentPresenter() && IsTopLevel(w)) CurrentPresenter()->Moved(hwnd);
  }
  bool show = cmd != SW_HIDE;
  // When nothing changes, a show of a top-level window still activates it, unless the command is
  // SW_SHOWNA or SW_SHOWNOACTIVATE.
  if (show == static_cast<bool>(wasVisible)) {
    if (show && IsTopLevel(w) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) SetActiveWindow(hwnd);
    return wasVisible;
  }
  // WM_SHOWWINDOW is sent before the style changes, so the handler still sees the old visibility.
  SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!(w = Find(hwnd))) return wasVisible;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateClient(w, QRegion(QRect(QPoint(0, 0), ClientRectInWindow(w).size())), true, 1);
    if (IsTopLevel(w)) {
      if (CurrentPresenter()) CurrentPresenter()->Shown(hwnd);
      if (cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) {
        // A window made active while it was hidden (its initialisation gave a control the focus)
        // takes the platform's input focus now that it shows.
        const bool wasActive = GetActiveWindow() == hwnd;
        SetActiveWindow(hwnd);
        if (wasActive) PresentActivation(hwnd);
      }
    }
  } else {
    HWND focus = GetFocus();
    // Focus inside the hidden window moves to its parent, or to nullptr for a top-level window.
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(w->parent ? w->parent : nullptr);
    if (!(w = Find(hwnd))) return wasVisible;
    w->style &= ~WS_VISIBLE;
    // A hidden window drops its pending update, and the parent repaints the area it covered.
    w->update = QRegion();
    if (w->parent) InvalidateClient(Find(w->parent), QRegion(w->rect), true, 1);
    if (IsTopLevel(w)) {
      if (CurrentPresenter()) CurrentPresenter()->Hidden(hwnd);
      if (GetActiveWindow() == hwnd) SetActiveWindow(w->owner);
    }
  }
  return wasVisible;
}

// Checks only this window's own flag, not its ancestors'.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns TRUE if the window was disabled before the call. When nothing changes, no WM_ENABLE is
// sent. Disabling also takes away focus and capture held inside the window.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else {
    w->style |= WS_DISABLED;
    HWND focus = GetFocus();
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// ---- rectangles ----

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null pointer counts as empty, as does zero or negative width or height.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// right and bottom are exclusive: in (0,0,10,10), (9,9) is inside and (10,5) is not.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}
// An empty intersection zeroes dst and returns FALSE.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty operand is ignored. If both are empty, dst is zeroed and the result is FALSE.
  if (IsRectEmpty(a)) return IsRectEmpty(b) ? SetRectEmpty(dst) && FALSE : CopyRect(dst, b);
  if (IsRectEmpty(b)) return CopyRect(dst, a);
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  // Any null pointer makes the rects unequal.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
