/*
 * Wraps an image decoded by Qt in a reference-counted IPicture. OleLoadPicturePath reads a local
 * file, converts it to 32-bit RGB and hands out the requested interface. The HIMETRIC size is
 * fixed at construction by treating each pixel as 1/96 inch. Render maps a HIMETRIC source
 * rectangle back onto pixels, copies the image into a temporary GDI bitmap and stretches that into
 * the target device context.
 */
#include "platform/mfc/olepicture.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <atomic>
#include <cmath>

#include "platform/gdi/surface.h"

namespace {

constexpr int kHimetricPerInch = 2540;
constexpr int kPictureDpi = 96;  // pixel size of a picture whose file gives no resolution

class Picture final : public IPicture {
 public:
  explicit Picture(QImage image) : m_image(std::move(image)) {
    // Pixels to HIMETRIC at 96 pixels per inch, rounded: a 200-pixel-wide image gives 200 * 2540 /
    // 96 = 5291.67, so a width of 5292.
    m_width = static_cast<LONG>(std::lround(m_image.width() * double(kHimetricPerInch) / kPictureDpi));
    m_height = static_cast<LONG>(std::lround(m_image.height() * double(kHimetricPerInch) / kPictureDpi));
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(IPicture)) {
      *ppv = static_cast<IPicture*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = m_width;
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = m_height;
    return S_OK;
  }
  HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                 OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
    if (!hdc || m_width <= 0 || m_height <= 0) return E_INVALIDARG;
    // HIMETRIC runs upwards from the picture's bottom edge; pixels run down from its top.
    auto px = [&](LONG h) { return static_cast<int>(std::lround(double(h) * m_image.width() / m_width)); };
    // A y of m_height maps to pixel row 0 and a y of 0 to the last row. For example, Render(...,
    // 0, m_height, m_width, -m_height, ...) covers the whole image top to bottom, and a positive
    // cySrc gives a negative source height that flips the copy.
    auto py = [&](LONG h) { return static_cast<int>(std::lround(double(m_height - h) * m_image.height() / m_height)); };
    int sx0 = px(xSrc), sx1 = px(xSrc + cxSrc);
    int sy0 = py(ySrc), sy1 = py(ySrc + cySrc);
    // The GDI bitmap is rebuilt from m_image on every call and freed before returning, so no GDI
    // object outlives a Render.
    HBITMAP bitmap = CreateBitmapFromImage(m_image);
    HDC mem = CreateCompatibleDC(hdc);
    if (!bitmap || !mem) {
      if (bitmap) DeleteObject(bitmap);
      if (mem) DeleteDC(mem);
      return E_OUTOFMEMORY;
    }
    HGDIOBJ old = SelectObject(mem, bitmap);
    // COLORONCOLOR is set only for this blit, and the caller's stretch mode is put back
    // afterwards.
    int oldMode = SetStretchBltMode(hdc, COLORONCOLOR);
    BOOL ok = StretchBlt(hdc, x, y, cx, cy, mem, sx0, sy0, sx1 - sx0, sy1 - sy0, SRCCOPY);
    SetStretchBltMode(hdc, oldMode);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
    return ok ? S_OK : E_FAIL;
  }
  HRESULT put_KeepOriginalFormat(BOOL keep) override {
    m_keep = keep;
    return S_OK;
  }
  HRESULT get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = m_keep;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator's reference. The count is atomic, so AddRef and Release may race
  // from several threads.
  std::atomic<ULONG> m_refs{1};
  QImage m_image;
  LONG m_width = 0, m_height = 0;
  BOOL m_keep = FALSE;
};

}  // namespace

HRESULT OleLoadPicturePath(LPCOLESTR path, IUnknown* outer, DWORD, OLE_COLOR, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path) return E_INVALIDARG;
  // Aggregation is not supported; *out has already been cleared.
  if (outer) return CLASS_E_NOAGGREGATION;
  QString file = QString::fromWCharArray(path);
  if (file.contains(QStringLiteral("://"))) return E_INVALIDARG;  // only local files are opened
  QImageReader reader(file);
  QImage image = reader.read();
  if (image.isNull()) return E_FAIL;
  // The creation reference is dropped right after QueryInterface. On success the caller holds the
  // only reference; on failure this Release deletes the picture.
  auto* picture = new Picture(image.convertToFormat(QImage::Format_RGB32));
  HRESULT hr = picture->QueryInterface(riid, out);
  picture->Release();
  return hr;
}
