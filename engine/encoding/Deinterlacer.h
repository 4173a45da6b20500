// Makes whole pictures of pictures that hold two fields taken at different moments, with FFmpeg's
// own deinterlacing filter (yadif, one picture out for every picture in), for an output that
// cannot code fields or is scaled in height: a scaler that mixes the lines of both fields combs
// every movement. The pictures come out as planar RGB, so no colour is lost on the way.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct AVFilterGraph;
struct AVFilterContext;

class CDeinterlacer {
 public:
  CDeinterlacer() = default;
  ~CDeinterlacer();
  CDeinterlacer(const CDeinterlacer&) = delete;
  CDeinterlacer& operator=(const CDeinterlacer&) = delete;

  // Pictures of width x height in the packed format given, whose top field comes first or not;
  // threads: the filter's threads (0: as many as FFmpeg likes). 0, or FFmpeg's error.
  int Open(int width, int height, AVPixelFormat format, bool bTopFieldFirst, int threads);
  // The format of the pictures that come out.
  static AVPixelFormat OutputFormat() { return AV_PIX_FMT_GBRP; }

  // One picture in (its bytes are copied; a negative stride reads rows upwards). 0 or FFmpeg's error.
  int Send(const uint8_t* const planes[4], const int strides[4]);
  // No picture follows: the filter gives the ones it holds.
  int SendEnd();
  // The next whole picture, valid until the next call; nullptr when the filter needs more input
  // or has given all. *pError receives FFmpeg's error, 0 when none.
  const AVFrame* Receive(int* pError);

 private:
  void Close();

  AVFilterGraph* m_pGraph = nullptr;
  AVFilterContext* m_pSource = nullptr;  // owned by the graph
  AVFilterContext* m_pSink = nullptr;    // owned by the graph
  AVFrame* m_pIn = nullptr;
  AVFrame* m_pOut = nullptr;
  int m_nWidth = 0, m_nHeight = 0;
  AVPixelFormat m_format = AV_PIX_FMT_NONE;
  int64_t m_llNextPts = 0;
};
