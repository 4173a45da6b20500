// The EDIT class: single-line editing with selection, caret, clipboard and horizontal scrolling,
// and multi-line text (read-only in the dialogs) with word wrap and vertical scrolling.
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// Per-window state, created on first use by `g_edits.Get` and freed at WM_NCDESTROY. The selection
// is the byte range between the smaller and the larger of `anchor` and `caret`, and the caret sits
// at the end that moves.
struct EditState {
  int anchor = 0;  // selection anchor and caret, byte offsets on code-point boundaries
  int caret = 0;
  int scrollX = 0;
  int firstLine = 0;
  // The limit is counted in UTF-8 bytes. EM_SETLIMITTEXT with 0 raises it to 0x7FFFFFFE.
  int limit = 30000;
  // Set by every edit that goes through ReplaceSelection, cleared by WM_SETTEXT, and read and
  // written by EM_GETMODIFY and EM_SETMODIFY.
  bool modified = false;
  bool focus = false;
  // True from a left press in a single-line edit until capture is lost. While it holds, mouse
  // moves extend the selection.
  bool selecting = false;
  HFONT font = nullptr;
};
ControlStates<EditState> g_edits;

// Used only when no QGuiApplication exists. Copy and paste then still round-trip inside the
// process.
std::string& FallbackClipboard() {
  static std::string text;
  return text;
}

void SetClipboardText(const std::string& text) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
  else
    FallbackClipboard() = text;
}

std::string ClipboardText() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::clipboard()->text().toUtf8().toStdString();
  return FallbackClipboard();
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
bool Multi(HWND hwnd) { return Style(hwnd) & ES_MULTILINE; }
bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }

// UTF-8 continuation bytes have the form 10xxxxxx. NextPos and PrevPos skip over them, so offsets
// land on code-point boundaries. For example, in "aé" (bytes 61 C3 A9), NextPos(s, 1) is 3 and
// PrevPos(s, 3) is 1. Both clamp at the ends of the string.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
int NextPos(const std::string& s, int i) {
  if (i >= static_cast<int>(s.size())) return static_cast<int>(s.size());
  ++i;
  while (i < static_cast<int>(s.size()) && IsContinuation(s[static_cast<size_t>(i)])) ++i;
  return i;
}
int PrevPos(const std::string& s, int i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && IsContinuation(s[static_cast<size_t>(i)])) --i;
  return i;
}

// A memory context with the control's font for measuring text.
struct Measure {
  HDC dc;
  HGDIOBJ old;
  // Selecting the font into a fresh memory DC makes widths match what Paint draws with the same
  // font. The destructor restores the old object and deletes the DC.
  explicit Measure(HFONT font) : dc(CreateCompatibleDC(nullptr)), old(SelectControlFont(dc, font)) {}
  ~Measure() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  // Measures the first `n` bytes. Callers pass offsets on code-point boundaries so that no partial
  // character is measured.
  int Width(const std::string& s, int n) {
    SIZE size{};
    GetTextExtentPoint32(dc, s.c_str(), n, &size);
    return size.cx;
  }
  int Height() {
    TEXTMETRICA tm{};
    GetTextMetrics(dc, &tm);
    // Kept at least 1 so that line advances and caret height are never zero.
    return std::max<int>(1, tm.tmHeight);
  }
};

// Lines of a multi-line edit: hard breaks at '\n' ('\r' dropped), soft breaks at the width when
// the control does not scroll horizontally.
std::vector<std::string> Lines(HWND hwnd, const std::string& text, Measure& m) {
  std::vector<std::string> out;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The 2 pixels subtracted are the 1-pixel margins on each side; painting starts text at
  // client.left + 1.
  int width = std::max(1, static_cast<int>(rc.right - rc.left) - 2);
  bool wrap = !(Style(hwnd) & ES_AUTOHSCROLL);
  size_t start = 0;
  // Using `<=` makes a trailing '\n' produce a final empty line, and makes empty text produce one
  // empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The scan keeps the longest prefix that fits. `lastSpace` is the offset just past the last
    // fitting space, so the space stays at the end of the upper line. For example, if "hello wor"
    // fits, "hello world" splits into "hello " and "world".
    while (wrap && !line.empty() && m.Width(line, static_cast<int>(line.size())) > width) {
      int fit = 0, lastSpace = -1;
      for (int i = 0; i < static_cast<int>(line.size());) {
        int next = NextPos(line, i);
        if (m.Width(line, next) > width) break;
        if (line[static_cast<size_t>(i)] == ' ') lastSpace = next;
        fit = i = next;
      }
      // With no space to break at, the line is cut at the last fitting code point. At least one
      // code point is always taken, so a character wider than the box still makes progress and the
      // loop ends.
      int cut = lastSpace > 0 ? lastSpace : std::max(fit, NextPos(line, 0));
      out.push_back(line.substr(0, static_cast<size_t>(cut)));
      line.erase(0, static_cast<size_t>(cut));
    }
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Runs after every edit made through ReplaceSelection. The parent gets EN_UPDATE and then
// EN_CHANGE.
void Changed(HWND hwnd) {
  g_edits.Get(hwnd).modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Applies only to single-line edits, whose caret is drawn. The view jumps a quarter width past the
// caret. For example, with width 100, scrollX 0 and caret x 130, scrollX becomes 55. Moving back
// to x 40 then gives max(0, 40 - 25) = 15.
void EnsureCaretVisible(HWND hwnd) {
  if (Multi(hwnd)) return;
  EditState& s = g_edits.Get(hwnd);
  std::string text = GetText(hwnd);
  Measure m(s.font);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int width = std::max(1, static_cast<int>(rc.right - rc.left) - 2);
  int x = m.Width(text, s.caret);
  if (x - s.scrollX > width) s.scrollX = x - width + width / 4;
  if (x < s.scrollX) s.scrollX = std::max(0, x - width / 4);
}

void ReplaceSelection(HWND hwnd, const std::string& insert) {
  EditState& s = g_edits.Get(hwnd);
  std::string text = GetText(hwnd);
  int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  std::string piece = insert;
  // `room` is what the limit leaves once the selection is removed. For example, with limit 10, 8
  // bytes of text and 2 selected, room is 4, and inserting "abcdef" keeps "abcd" and sends
  // EN_MAXTEXT. If room is negative, nothing is inserted.
  int room = s.limit - (static_cast<int>(text.size()) - (b - a));
  if (static_cast<int>(piece.size()) > room) {
    int cut = 0;
    while (cut < static_cast<int>(piece.size()) && NextPos(piece, cut) <= room) cut = NextPos(piece, cut);
    piece.resize(static_cast<size_t>(std::max(0, cut)));
    NotifyParent(hwnd, EN_MAXTEXT);
  }
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), piece);
  // The text is stored through DefWindowProc, not this control's WM_SETTEXT. That handler would
  // reset the caret and the modified flag and send its own notifications.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.anchor = s.caret = a + static_cast<int>(piece.size());
  EnsureCaretVisible(hwnd);
  Changed(hwnd);
}

// Maps a client x to the nearest code-point boundary by comparing against the midpoint between
// neighbouring boundaries. For example, with 10-pixel characters, no scroll and x 15, the target
// is 14. At i = 1 the midpoint is (10 + 20) / 2 = 15, so the result is 1. Past the end of the text
// it returns the length.
int PositionFromX(HWND hwnd, int x) {
  EditState& s = g_edits.Get(hwnd);
  std::string text = GetText(hwnd);
  Measure m(s.font);
  int target = x - 1 + s.scrollX;
  int prevWidth = 0;
  for (int i = 0; i < static_cast<int>(text.size());) {
    int next = NextPos(text, i);
    int w = m.Width(text, next);
    if (target < (prevWidth + w) / 2) return i;
    prevWidth = w;
    i = next;
  }
  return static_cast<int>(text.size());
}

void PaintSingle(HWND hwnd, HDC dc, const RECT& client, EditState& s) {
  std::string text = GetText(hwnd);
  // The mask has the same byte length, so selection and caret offsets still index it.
  if (Style(hwnd) & ES_PASSWORD) text.assign(text.size(), '*');
  Measure m(s.font);
  int h = m.Height();
  // The line sits in the middle of a box taller than it, level with the label beside the box.
  int y = client.top + std::max(1, static_cast<int>(client.bottom - client.top - h) / 2);
  int x0 = client.left + 1 - s.scrollX;
  int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x0, y, text.c_str(), static_cast<int>(text.size()));
  // The whole line is drawn first. The selected range is then redrawn over a highlight fill in the
  // highlight text colour.
  if (s.focus && a != b) {
    int xa = x0 + m.Width(text, a), xb = x0 + m.Width(text, b);
    RECT sel{xa, y, xb, y + h};
    FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOut(dc, xa, y, text.c_str() + a, b - a);
  }
  if (s.focus) {
    int xc = x0 + m.Width(text, s.caret);
    RECT caret{xc, y, xc + 1, y + h};
    FillRect(dc, &caret, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void PaintMulti(HWND hwnd, HDC dc, const RECT& client, EditState& s) {
  Measure m(s.font);
  int h = m.Height();
  std::vector<std::string> lines = Lines(hwnd, GetText(hwnd), m);
  // Clamped here because the text or the width may have changed the line count since the last
  // scroll.
  s.firstLine = std::clamp(s.firstLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  int y = client.top + 1;
  for (size_t i = static_cast<size_t>(s.firstLine); i < lines.size() && y < client.bottom; ++i, y += h)
    TextOut(dc, client.left + 1, y, lines[i].c_str(), static_cast<int>(lines[i].size()));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  // SaveDC and RestoreDC undo the colours and modes that the parent's colour handler and the
  // painting set on the DC.
  int saved = SaveDC(dc);
  EditState& s = g_edits.Get(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  // Read-only and disabled edits ask the parent for colours as a static control would. The
  // parent's brush fills the whole client area, which is why WM_ERASEBKGND does nothing.
  bool asStatic = ReadOnly(hwnd) || !IsWindowEnabled(hwnd);
  HBRUSH brush = RequestCtlColor(hwnd, dc, asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(dc, &client, brush);
  HGDIOBJ old = SelectControlFont(dc, s.font);
  if (Multi(hwnd))
    PaintMulti(hwnd, dc, client, s);
  else
    PaintSingle(hwnd, dc, client, s);
  SelectObject(dc, old);
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

void MoveCaret(HWND hwnd, int to, bool extend) {
  EditState& s = g_edits.Get(hwnd);
  s.caret = to;
  // Moving with `extend` keeps the anchor, which is how Shift and mouse drags grow the selection.
  if (!extend) s.anchor = to;
  EnsureCaretVisible(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Wraps the whole text on every call, so the cost grows with the text length.
int LineCount(HWND hwnd) {
  if (!Multi(hwnd)) return 1;
  Measure m(g_edits.Get(hwnd).font);
  return static_cast<int>(Lines(hwnd, GetText(hwnd), m).size());
}

void Scroll(HWND hwnd, int lines) {
  EditState& s = g_edits.Get(hwnd);
  int before = s.firstLine;
  // Kept between 0 and the last line. A repaint happens only when the position actually changes.
  s.firstLine = std::clamp(s.firstLine + lines, 0, std::max(0, LineCount(hwnd) - 1));
  if (s.firstLine != before) InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_edits.Free(hwnd);
      break;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* msg = reinterpret_cast<const MSG*>(lParam);
      // A multi-line edit with ES_WANTRETURN claims all keys only for an Enter key-down, so the
      // dialog does not take Enter for itself.
      if (Multi(hwnd) && (Style(hwnd) & ES_WANTRETURN) && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFONT:
      g_edits.Get(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_edits.Get(hwnd).font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      EditState& s = g_edits.Get(hwnd);
      // Replacing the whole text resets the caret, the scroll position and the modified flag. Only
      // single-line edits notify the parent.
      s.anchor = s.caret = 0;
      s.scrollX = 0;
      s.firstLine = 0;
      s.modified = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!Multi(hwnd)) {
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
      }
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_SETFOCUS:
      g_edits.Get(hwnd).focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      EditState& s = g_edits.Get(hwnd);
      s.focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    }
    case EM_GETSEL: {
      EditState& s = g_edits.Get(hwnd);
      // MAKELRESULT keeps only the low 16 bits of each offset. The pointer outputs carry the full
      // values.
      DWORD a = static_cast<DWORD>(std::min(s.anchor, s.caret)), b = static_cast<DWORD>(std::max(s.anchor, s.caret));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELRESULT(a, b);
    }
    case EM_SETSEL: {
      EditState& s = g_edits.Get(hwnd);
      int n = static_cast<int>(GetText(hwnd).size());
      // Both values are read as signed 32-bit, so -1 can be passed. With a of 0 and b of -1 the
      // anchor is 0 and the caret moves to the end, which selects all.
      int a = static_cast<int>(static_cast<LONG>(wParam)), b = static_cast<int>(static_cast<LONG>(lParam));
      if (a < 0) {
        s.anchor = s.caret;  // -1 removes the selection
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      if (b < 0 || b > n) b = n;
      s.anchor = std::min(a, n);
      s.caret = b;
      EnsureCaretVisible(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
      return 0;
    case EM_SETLIMITTEXT:
      g_edits.Get(hwnd).limit = wParam ? static_cast<int>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETMODIFY:
      return g_edits.Get(hwnd).modified;
    case EM_SETMODIFY:
      g_edits.Get(hwnd).modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      DWORD style = Style(hwnd);
      SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return LineCount(hwnd);
    case EM_GETFIRSTVISIBLELINE:
      return Multi(hwnd) ? g_edits.Get(hwnd).firstLine : 0;
    case EM_LINESCROLL:
      if (Multi(hwnd)) Scroll(hwnd, static_cast<int>(lParam));
      return TRUE;
    case EM_SCROLLCARET:
      EnsureCaretVisible(hwnd);
      return TRUE;
    case WM_MOUSEWHEEL:
      // One wheel notch of 120 scrolls 3 lines. A positive delta scrolls toward the start.
      if (Multi(hwnd)) Scroll(hwnd, -3 * static_cast<short>(HIWORD(wParam)) / 120);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      // Focus notifications run before this point, so the window may already be gone. Multi-line
      // edits take focus on a click but place no caret.
      if (!IsWindow(hwnd) || Multi(hwnd)) return 0;
      MoveCaret(hwnd, PositionFromX(hwnd, GET_X_LPARAM(lParam)), (wParam & MK_SHIFT) != 0);
      g_edits.Get(hwnd).selecting = true;
      // Capture keeps moves outside the box extending the selection. WM_CAPTURECHANGED, sent by
      // ReleaseCapture, clears `selecting`.
      SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      SendMessage(hwnd, EM_SETSEL, 0, -1);
      return 0;
    case WM_MOUSEMOVE:
      if (g_edits.Get(hwnd).selecting) MoveCaret(hwnd, PositionFromX(hwnd, GET_X_LPARAM(lParam)), true);
      return 0;
    case WM_LBUTTONUP:
      if (g_edits.Get(hwnd).selecting) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      g_edits.Get(hwnd).selecting = false;
      return 0;
    case WM_KEYDOWN: {
      EditState& s = g_edits.Get(hwnd);
      bool shift = GetKeyState(VK_SHIFT) & 0x8000;
      std::string text = GetText(hwnd);
      // Multi-line edits have no caret, so keys only scroll. VK_END asks for the full line count,
      // and Scroll clamps it to the last line.
      if (Multi(hwnd)) {
        switch (wParam) {
          case VK_UP:
            Scroll(hwnd, -1);
            break;
          case VK_DOWN:
            Scroll(hwnd, 1);
            break;
          case VK_PRIOR:
            Scroll(hwnd, -10);
            break;
          case VK_NEXT:
            Scroll(hwnd, 10);
            break;
          case VK_HOME:
            Scroll(hwnd, -s.firstLine);
            break;
          case VK_END:
            Scroll(hwnd, LineCount(hwnd));
            break;
        }
        return 0;
      }
      switch (wParam) {
        case VK_LEFT:
          // Without Shift, an existing selection collapses to its left or right edge instead of
          // moving one code point.
          MoveCaret(hwnd, (!shift && s.anchor != s.caret) ? std::min(s.anchor, s.caret) : PrevPos(text, s.caret),
                    shift);
          break;
        case VK_RIGHT:
          MoveCaret(hwnd, (!shift && s.anchor != s.caret) ? std::max(s.anchor, s.caret) : NextPos(text, s.caret),
                    shift);
          break;
        case VK_HOME:
          MoveCaret(hwnd, 0, shift);
          break;
        case VK_END:
          MoveCaret(hwnd, static_cast<int>(text.size()), shift);
          break;
        case VK_DELETE:
          if (ReadOnly(hwnd)) break;
          // With no selection, the code point after the caret becomes the selection and is
          // removed.
          if (s.anchor == s.caret) s.caret = NextPos(text, s.caret);
          ReplaceSelection(hwnd, "");
          break;
      }
      return 0;
    }
    case WM_CHAR: {
      EditState& s = g_edits.Get(hwnd);
      unsigned c = static_cast<unsigned>(wParam);
      std::string text = GetText(hwnd);
      switch (c) {
        case 1:
          SendMessage(hwnd, EM_SETSEL, 0, -1);
          return 0;  // Ctrl+A
        case 3:
          SendMessage(hwnd, WM_COPY, 0, 0);
          return 0;  // Ctrl+C
        case 22:
          SendMessage(hwnd, WM_PASTE, 0, 0);
          return 0;  // Ctrl+V
        case 24:
          SendMessage(hwnd, WM_CUT, 0, 0);
          return 0;  // Ctrl+X
        case 8:
          if (ReadOnly(hwnd)) return 0;
          // With no selection, the code point before the caret becomes the selection and is
          // removed.
          if (s.anchor == s.caret) s.anchor = PrevPos(text, s.caret);
          ReplaceSelection(hwnd, "");
          return 0;
      }
      // Any other control code, such as Enter, Tab or Escape, is dropped. Multi-line edits take no
      // typed text.
      if (c < 32 || ReadOnly(hwnd) || Multi(hwnd)) return 0;
      DWORD style = Style(hwnd);
      if ((style & ES_NUMBER) && (c < '0' || c > '9')) return 0;
      // The case change applies to the whole code point, which is then encoded to UTF-8 for
      // insertion.
      if (style & ES_UPPERCASE) c = static_cast<unsigned>(QChar::toUpper(c));
      if (style & ES_LOWERCASE) c = static_cast<unsigned>(QChar::toLower(c));
      char32_t cp = c;
      ReplaceSelection(hwnd, QString::fromUcs4(&cp, 1).toUtf8().toStdString());
      return 0;
    }
    case WM_COPY:
    case WM_CUT: {
      EditState& s = g_edits.Get(hwnd);
      // Nothing is copied from an empty selection or a password box. A cut in a read-only edit
      // copies the text and leaves it in place.
      if (s.anchor == s.caret || (Style(hwnd) & ES_PASSWORD)) return 0;
      std::string text = GetText(hwnd);
      int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
      SetClipboardText(text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
      if (message == WM_CUT && !ReadOnly(hwnd)) ReplaceSelection(hwnd, "");
      return 0;
    }
    case WM_PASTE:
      if (!ReadOnly(hwnd) && !Multi(hwnd)) {
        std::string clip = ClipboardText();
        // Line breaks are removed so the text stays on one line. For example, "a\r\nb" pastes as
        // "ab".
        clip.erase(std::remove_if(clip.begin(), clip.end(), [](char ch) { return ch == '\r' || ch == '\n'; }),
                   clip.end());
        ReplaceSelection(hwnd, clip);
      }
      return 0;
    case WM_CLEAR:
      if (!ReadOnly(hwnd)) ReplaceSelection(hwnd, "");
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
