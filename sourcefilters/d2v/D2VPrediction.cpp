// Motion-compensated prediction: which reference, which field, which vector, and the
// half-sample interpolation (with reads kept inside the reference plane).
#include <algorithm>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "sourcefilters/d2v/D2VKernels.h"
#include "sourcefilters/d2v/D2VPictureState.h"
#include "sourcefilters/d2v/D2VTables.h"

namespace {

// Predicts one area of one plane. field < 0 addresses the plane as a frame, 0/1 as that field.
// Source positions outside the plane are clamped to its edge (vectors that point outside the
// reference are not allowed by the standard, but damaged streams carry them).
void PredictComponent(const uint8_t* srcPlane, int srcField, uint8_t* dstPlane, int dstField, int planeWidth,
                      int planeRows, int width, int height, int x, int y, int dx, int dy, bool average) {
  // Field addressing doubles the line step and halves the row count, so one field reads as a plane
  // of its own; a field index of 1 starts one line down. For a 720-wide plane, field 1 begins at
  // byte 720 and steps 1440.
  const bool fieldAddressing = srcField >= 0;
  const int step = fieldAddressing ? 2 * planeWidth : planeWidth;
  const int rows = fieldAddressing ? planeRows / 2 : planeRows;
  const uint8_t* src = srcPlane + (fieldAddressing ? srcField * planeWidth : 0);
  uint8_t* dst = dstPlane + (dstField >= 0 ? dstField * planeWidth : 0) + static_cast<ptrdiff_t>(y) * step + x;
  if (y < 0 || x < 0 || y + height > rows || x + width > planeWidth) return;  // destination outside: nothing
  // Vectors are in half samples: the arithmetic shift gives the whole part, rounded toward minus
  // infinity, and the low bit the half flag. dx = -3 gives sx = x - 2 and hx = 1, that is x - 1.5.
  const int sx = x + (dx >> 1), sy = y + (dy >> 1);
  const int hx = dx & 1, hy = dy & 1;
  // Interpolation reads one extra column when hx is set and one extra row when hy is set, so both
  // are counted in the bounds test.
  if (sx >= 0 && sy >= 0 && sx + width + hx <= planeWidth && sy + height + hy <= rows) {
    d2v::PredictBlock(src + static_cast<ptrdiff_t>(sy) * step + sx, step, step, dst, step, width, height, hx, hy,
                      average);
    return;
  }
  // Widths here are 16 or 8 and heights at most 16, so at most 17 rows of 17 samples are needed;
  // rows are padded to 32 bytes.
  alignas(16) uint8_t edge[17 * 32];
  for (int r = 0; r < height + hy; ++r) {
    // Clamping rows and columns repeats the edge samples of the reference for every position
    // outside it.
    const int rr = std::clamp(sy + r, 0, rows - 1);
    for (int c = 0; c < width + hx; ++c)
      edge[r * 32 + c] = src[static_cast<ptrdiff_t>(rr) * step + std::clamp(sx + c, 0, planeWidth - 1)];
  }
  // The copy has a 32-byte line step for both the vertical neighbour and the next line.
  d2v::PredictBlock(edge, 32, 32, dst, step, width, height, hx, hy, average);
}

}  // namespace

void CD2VDecoder::PredictPlanes(int refStore, int srcField, int dstField, bool fieldAddressing, int w, int h, int x,
                                int y, int dx, int dy, bool average) {
  const D2VPlaneStore& ref = m_stores[refStore];
  D2VPlaneStore& cur = m_stores[m_nCurrentStore];
  // -1 makes PredictComponent address both planes as frames and ignore the field arguments.
  const int sf = fieldAddressing ? srcField : -1, df = fieldAddressing ? dstField : -1;
  PredictComponent(ref.plane[0].Get(), sf, cur.plane[0].Get(), df, m_nCodedWidth, m_nCodedHeight, w, h, x, y, dx, dy,
                   average);
  // Chroma: half width; half height for 4:2:0; vectors divided with truncation toward zero.
  const bool halfHeight = m_nOpenChromaFormat == 1;
  // Integer division truncates toward zero, so dx = -3 gives cdx = -1 (half a chroma sample left),
  // not -2.
  const int cw = w / 2, cx = x / 2, cdx = dx / 2;
  const int ch = halfHeight ? h / 2 : h, cy = halfHeight ? y / 2 : y, cdy = halfHeight ? dy / 2 : dy;
  for (int c = 1; c <= 2; ++c)
    PredictComponent(ref.plane[c].Get(), sf, cur.plane[c].Get(), df, m_nChromaWidth, m_nChromaHeight, cw, ch, cx, cy,
                     cdx, cdy, average);
}

void CD2VDecoder::DualPrimeVectors(const int* mv, const int* dmv, int out[2][2]) const {
  // Halves are rounded away from zero: v = 5, m = 3 gives (15 + 1) >> 1 = 8; v = -5 gives -15 >> 1
  // = -8.
  auto scale = [](int v, int m) { return (v * m + (v > 0 ? 1 : 0)) >> 1; };
  if (m_nPictureStructure == 3) {
    // out[0]: top field from the bottom field; out[1]: bottom field from the top field.
    const int mTop = m_nTopFieldFirst ? 1 : 3, mBottom = m_nTopFieldFirst ? 3 : 1;
    out[0][0] = scale(mv[0], mTop) + dmv[0];
    // The opposite-parity field lies half a field line away, so each derived vertical vector gets
    // a correction of -1 or +1 whose sign depends on which field is predicted.
    out[0][1] = scale(mv[1], mTop) + dmv[1] - 1;
    out[1][0] = scale(mv[0], mBottom) + dmv[0];
    out[1][1] = scale(mv[1], mBottom) + dmv[1] + 1;
  } else {
    out[0][0] = scale(mv[0], 1) + dmv[0];
    out[0][1] = scale(mv[1], 1) + dmv[1] + (m_nPictureStructure == 2 ? 1 : -1);
    // A field picture derives a single vector, which is copied to both entries.
    out[1][0] = out[0][0];
    out[1][1] = out[0][1];
  }
}

void CD2VDecoder::FormPredictions(int x, int y, const MacroblockState& mb) {
  const bool framePicture = m_nPictureStructure == 3;
  const int parity = m_nPictureStructure == 2 ? 1 : 0;
  // In P pictures forward prediction also runs for macroblocks without kMbForward;
  // DecodeMacroblock and SkipMacroblock give those zero vectors.
  const bool forward = (mb.flags & d2v::kMbForward) || m_nPictureCodingType == 2;
  const bool backward = (mb.flags & d2v::kMbBackward) != 0;

  auto predict = [&](int s, bool average) {
    const int ref = s == 0 ? m_nOlder : m_nNewest;
    // The second field of a P frame may predict from the first field of the same frame.
    auto refFor = [&](int selectedField) {
      // In the second field of a P frame, choosing the other parity means the field already
      // decoded into the current store, not the older reference.
      return (s == 0 && m_nPictureCodingType == 2 && m_bSecondField && selectedField != parity) ? m_nCurrentStore : ref;
    };
    const int(*pmv)[2][2] = mb.PMV;
    if (framePicture) {
      switch (mb.motionType) {
        case 2:
          PredictPlanes(ref, 0, 0, false, 16, 16, x, y, pmv[0][s][0], pmv[0][s][1], average);
          return;
        case 1:
          // Field prediction in a frame picture works in field rows: y / 2, and the vertical
          // vector, stored doubled by DecodeMotionVectors, shifted back to field units.
          PredictPlanes(ref, mb.mvfs[0][s], 0, true, 16, 8, x, y / 2, pmv[0][s][0], pmv[0][s][1] >> 1, average);
          PredictPlanes(ref, mb.mvfs[1][s], 1, true, 16, 8, x, y / 2, pmv[1][s][0], pmv[1][s][1] >> 1, average);
          return;
        case 3: {
          // DecodeMacroblock accepts motion type 3 only in P pictures, so the forward vector is
          // used directly.
          const int mv[2] = {pmv[0][0][0], pmv[0][0][1] >> 1};
          int derived[2][2];
          DualPrimeVectors(mv, mb.dmvector, derived);
          // Each destination field first takes the same-parity prediction unaveraged; the
          // opposite-parity prediction with the derived vector is then averaged into it.
          PredictPlanes(ref, 0, 0, true, 16, 8, x, y / 2, mv[0], mv[1], false);
          PredictPlanes(ref, 1, 0, true, 16, 8, x, y / 2, derived[0][0], derived[0][1], true);
          PredictPlanes(ref, 1, 1, true, 16, 8, x, y / 2, mv[0], mv[1], false);
          PredictPlanes(ref, 0, 1, true, 16, 8, x, y / 2, derived[1][0], derived[1][1], true);
          return;
        }
        default:
          // Any other motion type leaves the prediction unwritten and sets fault 5, the value
          // D2VPicture.cpp names kFaultMotionType.
          m_nFault = 5;
          return;
      }
    }
    switch (mb.motionType) {
      case 1:
        PredictPlanes(refFor(mb.mvfs[0][s]), mb.mvfs[0][s], parity, true, 16, 16, x, y, pmv[0][s][0], pmv[0][s][1],
                      average);
        return;
      case 2:
        // 16x8 prediction: the upper eight field rows use the first vector, rows y + 8 onward the
        // second.
        PredictPlanes(refFor(mb.mvfs[0][s]), mb.mvfs[0][s], parity, true, 16, 8, x, y, pmv[0][s][0], pmv[0][s][1],
                      average);
        PredictPlanes(refFor(mb.mvfs[1][s]), mb.mvfs[1][s], parity, true, 16, 8, x, y + 8, pmv[1][s][0], pmv[1][s][1],
                      average);
        return;
      case 3: {
        const int mv[2] = {pmv[0][0][0], pmv[0][0][1]};
        int derived[2][2];
        DualPrimeVectors(mv, mb.dmvector, derived);
        PredictPlanes(refFor(parity), parity, parity, true, 16, 16, x, y, mv[0], mv[1], false);
        PredictPlanes(refFor(1 - parity), 1 - parity, parity, true, 16, 16, x, y, derived[0][0], derived[0][1], true);
        return;
      }
      default:
        m_nFault = 5;
        return;
    }
  };
  // The backward pass averages into the forward result only when both ran, so a bidirectional
  // macroblock gets their rounded-up average.
  if (forward) predict(0, false);
  if (backward) predict(1, forward);
}
