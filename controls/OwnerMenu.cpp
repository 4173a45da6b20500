/*
 * Turns the items of a popup menu into owner-drawn ones and paints them with a tinted gutter,
 * toolbar images, check boxes and right-aligned shortcuts. PrepareMenuPopup must run before the
 * menu shows: it records each item's text, and its image from the toolbars registered for the
 * owner's window, in global maps keyed by command ID, and packs the item height and the widest
 * label and shortcut into each item's data. MeasureMenuItem unpacks that data for WM_MEASUREITEM,
 * and DrawMenuItem rebuilds the item from the maps and paints it through an off-screen buffer.
 * Every shade derives from the system face and highlight colours.
 */
#include "controls/OwnerMenu.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "controls/ColorMath.h"
#include "controls/MemDC.h"
#include "platform/mfc/toolbar.h"

// Keyed by command ID, so items sharing an ID in different menus share text and image; filled by
// PrepareMenuPopup and read by each COwnerMenuItem.
CMap<int, int, CString, const CString&> g_mapMenuText(10);
CMap<int, int, CImgDesc, const CImgDesc&> g_mapMenuImage(10);

namespace {

std::map<HWND, CPtrList*>& ToolbarLists() {
  // A function-local static, built on first use; the map only holds the callers' list pointers and
  // does not delete them.
  static std::map<HWND, CPtrList*> lists;
  return lists;
}

CPtrList* ToolbarListOf(CWnd* window) {
  if (!window || !window->m_hWnd) return nullptr;
  auto it = ToolbarLists().find(window->m_hWnd);
  return it == ToolbarLists().end() ? nullptr : it->second;
}

// The owner's list, its top-level window's, or the application main window's.
CPtrList* FindToolbarList(CWnd* owner) {
  if (CPtrList* list = ToolbarListOf(owner)) return list;
  // Climbing to the top-level window lets a child owner find the toolbars registered for its
  // frame.
  if (owner && owner->m_hWnd)
    if (CPtrList* list = ToolbarListOf(CWnd::FromHandle(::GetAncestor(owner->m_hWnd, GA_ROOT)))) return list;
  return ToolbarListOf(AfxGetMainWnd());
}

// The image of a command's button on the first toolbar that has one.
bool FindCommandImage(CPtrList* toolbars, UINT command, CImgDesc* image) {
  if (!toolbars) return false;
  for (POSITION pos = toolbars->GetHeadPosition(); pos;) {
    auto* bar = static_cast<CToolBar*>(toolbars->GetNext(pos));
    if (!bar || !bar->m_hWnd) continue;
    TBBUTTONINFO info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_IMAGE | TBIF_COMMAND;
    // A command the toolbar lacks fails here, and a matching button with image index -1 is
    // skipped, so the search moves on to the next toolbar.
    if (bar->SendMessage(TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0) continue;
    if (static_cast<UINT>(info.idCommand) != command || info.iImage == -1) continue;
    // Only the image list handle and index are kept; the toolbar keeps owning the image list.
    image->m_hImageList = reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST));
    image->m_nIndex = info.iImage;
    return true;
  }
  return false;
}

int TextWidth(CClientDC* dc, const CString& text) {
  if (text.IsEmpty()) return 0;
  return dc->GetTextExtent(text).cx;
}

}  // namespace

// Passing null removes the window's entry; a window without a handle cannot be registered.
void SetMenuToolbarList(CWnd* window, CPtrList* toolbars) {
  if (!window || !window->m_hWnd) return;
  if (toolbars)
    ToolbarLists()[window->m_hWnd] = toolbars;
  else
    ToolbarLists().erase(window->m_hWnd);
}

// ---- Scoped GDI objects ----

CScopedPen::CScopedPen(HDC dc, COLORREF color) : m_hDC(dc) {
  CreatePen(PS_SOLID, 1, color);
  m_hOld = ::SelectObject(dc, m_hObject);
}
// Our pen is deselected before the CPen base deletes it, since GDI cannot delete an object still
// selected into a context.
CScopedPen::~CScopedPen() { ::SelectObject(m_hDC, m_hOld); }

CScopedBrush::CScopedBrush(HDC dc, COLORREF color) : m_hDC(dc) {
  // A colour of -1 means hollow, so a rectangle drawn with it gets only its outline.
  if (color == static_cast<COLORREF>(-1))
    m_hOld = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));  // stock: nothing of ours to delete
  else {
    CreateSolidBrush(color);
    m_hOld = ::SelectObject(dc, m_hObject);
  }
}
CScopedBrush::~CScopedBrush() { ::SelectObject(m_hDC, m_hOld); }

CScopedFont::CScopedFont(HDC dc, BOOL bold) : m_hDC(dc), m_hOld(nullptr) {
  LOGFONTA lf{};
  HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT);
  if (!current || !::GetObject(current, sizeof lf, &lf)) return;
  const bool isBold = lf.lfWeight == FW_BOLD;
  // Nothing is created when the current font already has the wanted weight; m_hOld stays null so
  // the destructor restores nothing.
  if (isBold == static_cast<bool>(bold)) return;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  if (CreateFontIndirect(&lf)) m_hOld = ::SelectObject(dc, m_hObject);
}
CScopedFont::~CScopedFont() {
  if (m_hOld) ::SelectObject(m_hDC, m_hOld);
}

// ---- Colours ----

DWORD RgbToHls(COLORREF color) {
  // Hue, luminance and saturation are each scaled to 0..255 and packed into the low three bytes:
  // pure red has L = 0.5, so luminance 127, saturation 255 and hue 360 scaled to 255.
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  const int M = std::max({r, g, b}), m = std::min({r, g, b});
  const float L = static_cast<float>(M + m) / 510.0f;
  const DWORD lum = static_cast<DWORD>(L * 255.0f);
  // A grey has no hue or saturation: white returns luminance 255 alone in the second byte.
  if (M == m) return lum << 8;
  const float d = static_cast<float>(M - m);
  const float S = L <= 0.5f ? d / static_cast<float>(M + m) : d / static_cast<float>(510 - (M + m));
  const float rd = (M - r) / d, gd = (M - g) / d, bd = (M - b) / d;
  // Red is the default maximum and the later checks let green, then blue, take over, so ties go to
  // blue before green.
  float hue = (bd + 6.0f - gd) * 60.0f;
  if (g == M) hue = (2.0f + rd - bd) * 60.0f;
  if (b == M) hue = (4.0f + gd - rd) * 60.0f;
  if (hue > 360.0f) hue -= 360.0f;
  const DWORD h = static_cast<DWORD>(hue * 255.0f / 360.0f);
  const DWORD s = static_cast<DWORD>(S * 255.0f);
  return (h & 0xFF) | ((lum & 0xFF) << 8) | ((s & 0xFF) << 16);
}

BYTE HueToRgb(float m1, float m2, float hue) { return HueToChannel(m1, m2, hue); }

COLORREF HlsToRgb(DWORD hls) {
  const DWORD hueByte = hls & 0xFF, lumByte = (hls >> 8) & 0xFF, satByte = (hls >> 16) & 0xFF;
  const float S = static_cast<float>(satByte) / 255.0f;
  // Zero saturation is a grey whose three channels all equal the luminance byte.
  if (S == 0.0f) return RGB(lumByte, lumByte, lumByte);
  const float L = static_cast<float>(lumByte) / 255.0f;
  // L + S - L * S, written so that full luminance gives exactly 1 (white) in single precision.
  const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S * (1.0f - L);
  const float m1 = 2.0f * L - m2;
  const float H = static_cast<float>(hueByte) * 360.0f / 255.0f;
  // Red, green and blue take the hue shifted by +120, 0 and -120 degrees.
  return RGB(HueToRgb(m1, m2, H + 120.0f), HueToRgb(m1, m2, H), HueToRgb(m1, m2, H - 120.0f));
}

COLORREF AdjustLumSat(COLORREF color, int lp, int sp) {
  DWORD hls = RgbToHls(color);
  int h = static_cast<int>(hls & 0xFF), l = static_cast<int>((hls >> 8) & 0xFF),
      s = static_cast<int>((hls >> 16) & 0xFF);
  // Positive percents move towards 255 and negative ones towards 0, in integer steps: luminance
  // 100 with +20 becomes 100 + 155 * 20 / 100 = 131, with -18 becomes 100 * 82 / 100 = 82.
  auto move = [](int v, int percent) {
    return percent > 0 ? v + (255 - v) * percent / 100 : v * (percent + 100) / 100;
  };
  l = move(l, lp);
  s = move(s, sp);
  return HlsToRgb(static_cast<DWORD>(h) | (static_cast<DWORD>(l) << 8) | (static_cast<DWORD>(s) << 16));
}

// ---- One item ----

COwnerMenuItem::COwnerMenuItem(HMENU menu, UINT item, BOOL byPosition) {
  // Separators stop after the item info; other items take their text and image from the global
  // maps, and a command without an image entry gets an empty CImgDesc.
  m_info = MENUITEMINFO{};
  m_info.cbSize = sizeof m_info;
  m_info.fMask = MIIM_DATA | MIIM_TYPE | MIIM_SUBMENU | MIIM_ID | MIIM_STATE;
  ::GetMenuItemInfo(menu, item, byPosition, &m_info);
  if (IsSeparator()) return;
  g_mapMenuText.Lookup(static_cast<int>(m_info.wID), m_strText);
  if (!g_mapMenuImage.Lookup(static_cast<int>(m_info.wID), m_image)) m_image = CImgDesc{};
}

int COwnerMenuItem::GetLabel(CString& label) const {
  int tab = m_strText.Find('\t');
  // Text before the tab is the label and after it the shortcut; the returned length lets callers
  // test whether either is present.
  label = tab < 0 ? m_strText : m_strText.Left(tab);
  return label.GetLength();
}

int COwnerMenuItem::GetShortcut(CString& shortcut) const {
  int tab = m_strText.Find('\t');
  shortcut = tab < 0 ? CString() : m_strText.Mid(tab + 1);
  return shortcut.GetLength();
}

int COwnerMenuItem::MeasureLabel(CClientDC* dc) const {
  if (IsSeparator()) return 0;
  CString label;
  if (!GetLabel(label)) return 0;
  int amp = label.Find('&');
  // The first ampersand marks the mnemonic and is not drawn by DrawText, so it is left out of the
  // width.
  if (amp >= 0) label.Delete(amp, 1);
  // Measured in the weight it is drawn with, bold for the default item.
  CScopedFont font(dc->m_hDC, IsDefault());
  return TextWidth(dc, label);
}

int COwnerMenuItem::MeasureShortcut(CClientDC* dc) const {
  if (IsSeparator()) return 0;
  CString shortcut;
  if (!GetShortcut(shortcut)) return 0;
  CScopedFont font(dc->m_hDC, IsDefault());
  return TextWidth(dc, shortcut);
}

// ---- The menu ----

void PrepareMenuPopup(HMENU menu, CWnd* owner) {
  const int count = ::GetMenuItemCount(menu);
  if (count <= 0) return;
  // Widths are measured in the stock GUI font, the one DrawMenuItem selects, so they match the
  // painted text.
  CClientDC dc(AfxGetMainWnd());
  HGDIOBJ guiFont = ::GetStockObject(DEFAULT_GUI_FONT);
  HGDIOBJ oldFont = guiFont ? ::SelectObject(dc.m_hDC, guiFont) : nullptr;
  TEXTMETRICA tm{};
  ::GetTextMetrics(dc.m_hDC, &tm);
  // Height is the text height plus 6 but at least 20: a 13-pixel font gives 20, a 16-pixel one 22;
  // separators get half the text height plus 2, 8 for a 13-pixel font.
  const int itemHeight = tm.tmHeight + 2 > 16 ? tm.tmHeight + 6 : 20;
  const int separatorHeight = tm.tmHeight / 2 + 2;
  CPtrList* toolbars = FindToolbarList(owner);

  int widestLabel = 0, widestShortcut = 0;
  for (int i = 0; i < count; ++i) {
    char text[256] = {0};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID;
    info.dwTypeData = text;
    info.cch = sizeof text;
    ::GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    // Items already owner-drawn are left as they are, so their recorded text survives a second
    // preparation of the same menu.
    if (!(info.fType & MFT_OWNERDRAW)) {
      const bool separator = info.fType & MFT_SEPARATOR;
      MENUITEMINFO set{};
      set.cbSize = sizeof set;
      set.fMask = MIIM_TYPE;
      set.fType = info.fType | MFT_OWNERDRAW;
      ::SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &set);
      if (!separator) {
        g_mapMenuText.SetAt(static_cast<int>(info.wID), CString(text));
        CImgDesc image;
        if (FindCommandImage(toolbars, info.wID, &image)) g_mapMenuImage.SetAt(static_cast<int>(info.wID), image);
      }
    }
    COwnerMenuItem item(menu, static_cast<UINT>(i), TRUE);
    widestLabel = std::max(widestLabel, item.MeasureLabel(&dc));
    widestShortcut = std::max(widestShortcut, item.MeasureShortcut(&dc));
  }
  for (int i = 0; i < count; ++i) {
    COwnerMenuItem item(menu, static_cast<UINT>(i), TRUE);
    MENUITEMINFO set{};
    set.cbSize = sizeof set;
    set.fMask = MIIM_DATA;
    // Bits 0 to 7 hold the height, 8 to 15 the widest shortcut and 16 and up the widest label, the
    // same widths for every item so columns align; height 20, shortcut 60 and label 90 pack to 20
    // | 60 << 8 | 90 << 16.
    set.dwItemData = item.IsSeparator() ? static_cast<ULONG_PTR>(separatorHeight)
                                        : static_cast<ULONG_PTR>((itemHeight & 0xFF) | ((widestShortcut & 0xFF) << 8) |
                                                                 ((widestLabel & 0xFFFF) << 16));
    ::SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &set);
  }
  if (oldFont) ::SelectObject(dc.m_hDC, oldFont);
}

void MeasureMenuItem(MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  const auto data = static_cast<DWORD>(item->itemData);
  item->itemHeight = data & 0xFF;
  // For the packed example the width is 90 + 60 + 42 = 192.
  item->itemWidth = (data >> 16) + ((data >> 8) & 0xFF) + 42;
}

void DrawMenuItem(DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU) return;
  // The buffer is copied to the menu's context when it leaves scope at the end of this function,
  // after the font has been restored.
  CBufferDC buffer(item->hDC, &item->rcItem);
  HGDIOBJ guiFont = ::GetStockObject(DEFAULT_GUI_FONT);
  HGDIOBJ oldFont = guiFont ? ::SelectObject(buffer.m_hDC, guiFont) : nullptr;
  // For menus hwndItem carries the menu handle and itemID the command, so the item is looked up by
  // command rather than position.
  COwnerMenuItem menuItem(reinterpret_cast<HMENU>(item->hwndItem), item->itemID, FALSE);
  PaintMenuItem(menuItem, &buffer, CRect(item->rcItem), (item->itemState & ODS_SELECTED) ? TRUE : FALSE);
  if (oldFont) ::SelectObject(buffer.m_hDC, oldFont);
}

void PaintMenuItem(const COwnerMenuItem& item, CDC* dc, const CRect& rect, BOOL selected) {
  const HDC hdc = dc->m_hDC;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  const BOOL disabled = item.IsDisabled(), checked = item.IsChecked();
  // 1. Background.
  if (selected) {
    CScopedPen pen(hdc, highlight);
    CScopedBrush brush(hdc, disabled ? AdjustLumSat(face, 73, 0) : AdjustLumSat(highlight, 70, -57));
    ::Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
  } else {
    // An unselected item gets a 22-pixel gutter slightly lighter than the face and a near-white
    // area to its right.
    dc->FillSolidRect(rect.left, rect.top, 22 - rect.left, rect.Height(), AdjustLumSat(face, 20, 0));
    dc->FillSolidRect(22, rect.top, rect.right - 22, rect.Height(), AdjustLumSat(face, 95, -40));
  }
  // 2. Separator.
  if (item.IsSeparator()) {
    CScopedPen pen(hdc, AdjustLumSat(face, -18, 0));
    const int y = (rect.top + rect.bottom) / 2;
    ::MoveToEx(hdc, rect.left + 30, y, nullptr);
    ::LineTo(hdc, rect.right - 1, y);
    return;
  }
  // 3. Label and shortcut.
  CString label, shortcut;
  if (item.GetLabel(label)) {
    ::SetTextColor(hdc, disabled ? AdjustLumSat(face, -18, 0) : ::GetSysColor(COLOR_MENUTEXT));
    ::SetBkMode(hdc, TRANSPARENT);
    CScopedFont font(hdc, item.IsDefault());
    CRect text = rect;
    // Labels start at x = 30, past the gutter; the shortcut is right-aligned 12 pixels in from the
    // right edge.
    text.left = 30;
    ::DrawText(hdc, label, -1, &text, DT_SINGLELINE | DT_VCENTER);
    if (item.GetShortcut(shortcut)) {
      text.right -= 12;
      ::DrawText(hdc, shortcut, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
  }
  // 4. Check box.
  const COLORREF boxColor = disabled   ? AdjustLumSat(face, 73, 0)
                            : selected ? AdjustLumSat(highlight, 50, -50)
                                       : AdjustLumSat(highlight, 70, -57);
  if (checked) {
    CScopedPen pen(hdc, highlight);
    CScopedBrush brush(hdc, boxColor);
    ::Rectangle(hdc, rect.left + 1, rect.top + 1, rect.left + 20, rect.bottom - 1);
  }
  // 5. Image, raised while hovered, a grey silhouette while disabled.
  const bool hasImage = item.m_image.m_hImageList && item.m_image.m_nIndex != -1;
  if (hasImage) {
    const bool raised = selected && !disabled;
    // Disabled items get only a grey silhouette at 3; a hovered unchecked item gets a
    // highlight-tinted silhouette at 4 under its image drawn at 2, so the image looks raised;
    // otherwise the image sits at 3 with no silhouette.
    if (disabled || (selected && !checked)) {
      // The icon is a new handle made from the image list, destroyed once drawn.
      HICON icon = ImageList_GetIcon(item.m_image.m_hImageList, item.m_image.m_nIndex, ILD_NORMAL);
      if (icon) {
        CBrush shadow;
        shadow.CreateSolidBrush(raised ? AdjustLumSat(highlight, 50, -66) : AdjustLumSat(face, -27, 0));
        const int offset = raised ? 1 : 0;
        ::DrawState(hdc, shadow, nullptr, reinterpret_cast<LPARAM>(icon), 0, rect.left + 3 + offset,
                    rect.top + 3 + offset, 16, 16, DST_ICON | DSS_MONO);
        ::DestroyIcon(icon);
      }
    }
    if (!disabled) {
      const int at = selected && !checked ? 2 : 3;
      ImageList_Draw(item.m_image.m_hImageList, item.m_image.m_nIndex, hdc, rect.left + at, rect.top + at,
                     ILD_TRANSPARENT);
    }
  } else if (checked) {
    // 6. The system check mark, at its own size (it is smaller than the item).
    ::SetBkColor(hdc, boxColor);
    // With a null instance OBM_CHECK loads the system check mark; sizes of 0 let DrawState take
    // them from the bitmap, which is deleted after drawing.
    HBITMAP mark = ::LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
    if (mark) {
      ::DrawState(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(mark), 0, rect.left + 5, rect.top + 3, 0, 0,
                  DST_BITMAP);
      ::DeleteObject(mark);
    }
  }
}

BOOL IsMenuOwnerDrawn(HMENU menu) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  // Only the first item is tested, as PrepareMenuPopup converts every item of a menu; an empty
  // menu reports FALSE.
  if (!::GetMenuItemInfo(menu, 0, TRUE, &info)) return FALSE;
  return (info.fType & MFT_OWNERDRAW) ? TRUE : FALSE;
}

LRESULT FindMenuMnemonic(HMENU menu, UINT character, UINT flags) {
  // Only popup menus are searched; the system menu and everything else get 0, leaving the default
  // handling.
  if (!(flags & MF_POPUP) || (flags & MF_SYSMENU)) return 0;
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    COwnerMenuItem item(menu, static_cast<UINT>(i), TRUE);
    CString label;
    item.GetLabel(label);
    label.MakeUpper();
    // Scans backwards for an ampersand followed by the wanted upper-case character and not
    // preceded by another ampersand: 'a' in "Save &As" matches, and the item at that position
    // executes at once through MNC_EXECUTE.
    for (int k = label.GetLength() - 2; k >= 0; --k) {
      if (label[k] == '&' && label[k + 1] == wanted && (k == 0 || label[k - 1] != '&'))
        return MAKELRESULT(i, MNC_EXECUTE);
    }
  }
  return 0;
}
