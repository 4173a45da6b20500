// The handle table under concurrent use: threads creating, selecting, drawing and deleting.
#include <thread>
#include <vector>

#include "tests/platform/gdi/gdi_test_support.h"

namespace {

TEST(ThreadsTest, ConcurrentObjectsStayConsistent) {
  std::vector<std::thread> threads;
  // Each thread counts only into its own slot, and the vector is read only after all threads have
  // joined.
  std::vector<int> failures(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(8, 8, 1, 32, nullptr);
        HBRUSH brush = CreateSolidBrush(RGB(t, i % 256, 7));
        HRGN rgn = CreateRectRgn(0, 0, 4, 4);
        HGDIOBJ oldBmp = SelectObject(dc, bmp);
        // The clip (0,0)-(4,4) includes (1,1), so the pixel check sees the fill.
        SelectClipRgn(dc, rgn);
        RECT r{0, 0, 8, 8};
        FillRect(dc, &r, brush);
        if (GetPixel(dc, 1, 1) != RGB(t, i % 256, 7)) ++failures[t];
        // A bitmap selected into a context cannot be deleted, so a successful delete here counts
        // as a failure.
        if (DeleteObject(bmp)) ++failures[t];  // selected: must be refused
        SelectObject(dc, oldBmp);
        // Once the old bitmap is back in the context, every delete must succeed.
        if (!DeleteObject(bmp) || !DeleteObject(brush) || !DeleteObject(rgn) || !DeleteDC(dc)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
