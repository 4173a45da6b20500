// Presentation through Qt: one frameless or framed QWidget per visible top-level window showing
// its backing image, platform input fed into the message queue, and the queue's waits run on the
// Qt event loop so that other threads can wake it.
#include <QAbstractEventDispatcher>
#include <QIcon>
#include <QPixmap>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>

#include "platform/gdi/surface.h"
#include "platform/user/core.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

int VirtualKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
  }
  return 0;
}

WPARAM MouseKeys(Qt::MouseButtons buttons) {
  WPARAM k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
  return k;
}

UINT ButtonMessage(Qt::MouseButton button, bool down) {
  switch (button) {
    case Qt::RightButton:
      return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
      return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
      return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  }
}

Qt::CursorShape CursorShape(HCURSOR cursor) {
  auto id = reinterpret_cast<ULONG_PTR>(cursor) >> 4;
  switch (id) {
    case 32513:
      return Qt::IBeamCursor;
    case 32514:
      return Qt::WaitCursor;
    case 32515:
      return Qt::CrossCursor;
    case 32646:
      return Qt::SizeAllCursor;
    case 32648:
      return Qt::ForbiddenCursor;
    case 32649:
      return Qt::PointingHandCursor;
  }
  return Qt::ArrowCursor;
}

POINT ToPoint(QPointF global) { return POINT{static_cast<LONG>(global.x()), static_cast<LONG>(global.y())}; }

class HostWidget : public QWidget {
 public:
  explicit HostWidget(HWND hwnd, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_hwnd(hwnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }
  HWND hwnd() const { return m_hwnd; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    Window* w = Find(m_hwnd);
    if (!w || !w->backing) return;
    QPainter p(this);
    p.drawImage(e->rect(), *w->backing, e->rect());
  }
  void mousePressEvent(QMouseEvent* e) override {
    InputMouse(ButtonMessage(e->button(), true), ToPoint(e->globalPosition()), MouseKeys(e->buttons()));
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    InputMouse(ButtonMessage(e->button(), false), ToPoint(e->globalPosition()), MouseKeys(e->buttons()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    InputMouse(WM_MOUSEMOVE, ToPoint(e->globalPosition()), MouseKeys(e->buttons()));
  }
  void leaveEvent(QEvent*) override { InputMouse(WM_MOUSEMOVE, POINT{-32000, -32000}, 0); }
  void wheelEvent(QWheelEvent* e) override {
    if (HWND focus = GetFocus())
      PostMessage(focus, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(e->buttons()), e->angleDelta().y()),
                  MAKELPARAM(e->globalPosition().x(), e->globalPosition().y()));
  }
  void keyPressEvent(QKeyEvent* e) override {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool alt = mods & Qt::AltModifier;
    if (e->key() != Qt::Key_Alt && e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control)
      SyncModifierKeys(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, alt);
    if (int vk = VirtualKey(e->key())) {
      if (e->key() == Qt::Key_Backtab && !(GetKeyState(VK_SHIFT) & 0x8000)) InputKey(WM_KEYDOWN, VK_SHIFT);
      InputKey(WM_KEYDOWN, vk);
    }
    QString text = e->text();
    for (char32_t c : text.toUcs4())
      if (c >= 32 || c == 8 || c == 1 || c == 3 || c == 22 || c == 24) InputChar(c);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (int vk = VirtualKey(e->key())) InputKey(WM_KEYUP, vk);
  }
  void moveEvent(QMoveEvent* e) override {
    // The platform moved the window (its own title bar or a system move): follow without echo.
    if (Window* w = Find(m_hwnd); w && !isHidden()) w->rect.moveTo(e->pos());
  }
  void changeEvent(QEvent* e) override {
    // Restored by the platform (task bar, window list): the window is no longer iconic.
    if (e->type() == QEvent::WindowStateChange && !isMinimized())
      if (Window* w = Find(m_hwnd); w && (w->style & WS_MINIMIZE)) {
        w->style &= ~WS_MINIMIZE;
        InvalidateRect(m_hwnd, nullptr, TRUE);
      }
    QWidget::changeEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    PostMessage(m_hwnd, WM_SYSCOMMAND, 0xF060, 0);
  }

 private:
  HWND m_hwnd;
};

class QtPresenter : public Presenter {
 public:
  QtPresenter() : m_dispatcher(QCoreApplication::instance()->thread()->eventDispatcher()) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
  }

  void Shown(HWND top) override {
    HostWidget* w = Widget(top, true);
    if (!w) return;
    Own(top, w);
    Place(top, w);
    w->show();
  }
  void Hidden(HWND top) override {
    if (HostWidget* w = Widget(top, false)) w->hide();
  }
  void Moved(HWND top) override {
    if (HostWidget* w = Widget(top, false)) Place(top, w);
  }
  void Destroyed(HWND top) override { m_widgets.erase(top); }
  void Present(HWND top, const QRegion& area) override {
    if (HostWidget* w = Widget(top, false)) w->update(area);
  }
  void SetCursorShape(HCURSOR cursor) override {
    for (auto& [h, w] : m_widgets) w->setCursor(CursorShape(cursor));
  }
  void Wait(int timeoutMs) override {
    if (timeoutMs == 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return;
    }
    if (timeoutMs > 0) m_timer.start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_timer.stop();
  }
  void Wake() override {
    if (m_dispatcher) m_dispatcher->wakeUp();
  }
  void Decorated(HWND top) override {
    if (HostWidget* w = Widget(top, false)) Decorate(top, w);
  }
  void Activated(HWND top) override {
    HostWidget* w = Widget(top, false);
    // Menus, lists and tips never take the keyboard; the platform activates a window only once it
    // shows (an earlier request waits for that).
    if (w && w->isVisible() && w->windowType() != Qt::ToolTip) w->activateWindow();
  }
  QWidget* NativeWidget(HWND top) override { return Widget(top, false); }
  QImage Grab(HWND top) {
    HostWidget* w = Widget(top, false);
    return w ? w->grab().toImage() : QImage();
  }

 private:
  HostWidget* Widget(HWND top, bool create) {
    auto it = m_widgets.find(top);
    if (it != m_widgets.end()) return it->second.get();
    Window* w = Find(top);
    if (!create || !w || w->cls->name == "#32769") return nullptr;
    // An owned window is its owner's dialog: only then does the platform window name its owner.
    Qt::WindowFlags flags = w->owner ? Qt::Dialog : Qt::Window;
    if ((w->style & WS_CAPTION) != WS_CAPTION)
      flags |= Qt::FramelessWindowHint;
    else
      flags |= FrameButtons(w->style);
    // Menus, drop-down lists and tips float above everything and never take the focus; a tool
    // window of the program's own (the progress window) is a window the user can type into.
    if ((w->exStyle & WS_EX_TOOLWINDOW) && (w->exStyle & WS_EX_TOPMOST))
      flags = Qt::ToolTip | Qt::FramelessWindowHint;
    else if (w->exStyle & WS_EX_TOOLWINDOW)
      flags = Qt::Tool | Qt::FramelessWindowHint;
    if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    auto widget = std::make_unique<HostWidget>(top, flags);
    Decorate(top, widget.get());
    HostWidget* raw = widget.get();
    m_widgets[top] = std::move(widget);
    return raw;
  }
  // The buttons a window manager puts on the frame, and what it lets the user do, follow the
  // window's styles: no minimize or maximize box, none offered.
  static Qt::WindowFlags FrameButtons(DWORD style) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
  }
  // An owned window names its owner's own platform window, so that a window manager keeps it
  // above the owner and minimizes and restores it with the owner.
  void Own(HWND top, HostWidget* widget) {
    Window* w = Find(top);
    if (!w) return;
    QWindow* owner = nullptr;
    if (HostWidget* o = w->owner ? Widget(w->owner, true) : nullptr) {
      o->winId();
      owner = o->windowHandle();
    }
    widget->winId();
    if (QWindow* window = widget->windowHandle(); window && window->transientParent() != owner)
      window->setTransientParent(owner);
  }
  // The title and the icons the window was given (the big one first, as the platform prefers it).
  static void Decorate(HWND top, HostWidget* widget) {
    Window* w = Find(top);
    if (!w) return;
    widget->setWindowTitle(QString::fromUtf8(w->text.c_str()));
    QIcon icon;
    for (HICON h : {w->icons[1], w->icons[0]})
      if (QImage image = IconToImage(h); !image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    widget->setWindowIcon(icon);
  }
  static void Place(HWND top, HostWidget* widget) {
    Window* w = Find(top);
    if (!w) return;
    // Without a sizing frame the window keeps its size: the window manager is told minimum =
    // maximum, which also takes away its maximize.
    const bool sizing = w->style & WS_THICKFRAME;
    const QSize minimum = sizing ? QSize(0, 0) : w->rect.size();
    const QSize maximum = sizing ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : w->rect.size();
    if (widget->minimumSize() != minimum) widget->setMinimumSize(minimum);
    if (widget->maximumSize() != maximum) widget->setMaximumSize(maximum);
    widget->setGeometry(w->rect);
    if (w->shape)
      widget->setMask(*w->shape);
    else
      widget->clearMask();
    if (w->style & WS_MINIMIZE)
      widget->showMinimized();
    else if (widget->isMinimized())
      widget->showNormal();
  }

  QAbstractEventDispatcher* m_dispatcher;
  QTimer m_timer;
  std::map<HWND, std::unique_ptr<HostWidget>> m_widgets;
};

std::atomic<QtPresenter*> g_presenter{nullptr};

}  // namespace

Presenter* CurrentPresenter() {
  if (QtPresenter* p = g_presenter.load()) return p;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  // The presenter and its widgets end with the application object, never after it.
  auto* presenter = new QtPresenter;
  g_presenter.store(presenter);
  QObject::connect(app, &QObject::destroyed, [] { g_presenter.store(nullptr); });
  return presenter;
}

QImage Screenshot(HWND top) {
  if (CurrentPresenter()) {
    QImage shot = g_presenter.load()->Grab(top);
    if (!shot.isNull()) return shot;
  }
  return WindowImage(top);
}

}  // namespace user
