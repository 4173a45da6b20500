// Helpers for the drawing-layer tests: memory contexts over fresh bitmaps and pixel reads.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

// A memory context with its own colour (or 1-bit) bitmap, freed at the end of the scope.
struct TestCanvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  TestCanvas(int w, int h, COLORREF fill = RGB(255, 255, 255), bool mono = false) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(ScreenDC(), w, h);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~TestCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  static HDC ScreenDC() {
    static HDC screen = CreateSurfaceDC(nullptr, QPoint(), QRegion());
    return screen;
  }
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;
};

// Text needs the platform's fonts: one GUI application for the whole test program.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "gdi_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
  }

 private:
  QGuiApplication* app_ = nullptr;
};
