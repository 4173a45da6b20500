#include "engine/encoding/Deinterlacer.h"

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {

// Frees the in and out lists of a graph description, whatever the parse made of them.
struct FilterInOut {
  AVFilterInOut* p = nullptr;
  ~FilterInOut() { avfilter_inout_free(&p); }
};

}  // namespace

CDeinterlacer::~CDeinterlacer() { Close(); }

void CDeinterlacer::Close() {
  avfilter_graph_free(&m_pGraph);
  m_pSource = m_pSink = nullptr;
  av_frame_free(&m_pIn);
  av_frame_free(&m_pOut);
}

int CDeinterlacer::Open(int width, int height, AVPixelFormat format, bool bTopFieldFirst, int threads) {
  Close();
  m_nWidth = width;
  m_nHeight = height;
  m_format = format;
  m_llNextPts = 0;
  m_pGraph = avfilter_graph_alloc();
  m_pIn = av_frame_alloc();
  m_pOut = av_frame_alloc();
  if (!m_pGraph || !m_pIn || !m_pOut) return AVERROR(ENOMEM);
  m_pGraph->nb_threads = threads;

  // The times only keep the pictures in order: one picture is one tick.
  const std::string source = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=" + std::to_string(format) + ":time_base=1/25:pixel_aspect=1/1";
  int ret =
      avfilter_graph_create_filter(&m_pSource, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr, m_pGraph);
  if (ret < 0) return ret;
  ret = avfilter_graph_create_filter(&m_pSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_pGraph);
  if (ret < 0) return ret;
  const AVPixelFormat out[] = {OutputFormat(), AV_PIX_FMT_NONE};
  ret = av_opt_set_int_list(m_pSink, "pix_fmts", out, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;

  // Every picture is taken as two fields (the decoders' RGB says nothing of them), and each gives
  // one whole picture at its own time: the rate and the count of the pictures stay.
  const std::string chain =
      std::string("format=gbrp,yadif=mode=send_frame:deint=all:parity=") + (bTopFieldFirst ? "tff" : "bff");
  FilterInOut inputs, outputs;
  outputs.p = avfilter_inout_alloc();
  inputs.p = avfilter_inout_alloc();
  if (!outputs.p || !inputs.p) return AVERROR(ENOMEM);
  outputs.p->name = av_strdup("in");
  outputs.p->filter_ctx = m_pSource;
  inputs.p->name = av_strdup("out");
  inputs.p->filter_ctx = m_pSink;
  if (!outputs.p->name || !inputs.p->name) return AVERROR(ENOMEM);
  ret = avfilter_graph_parse_ptr(m_pGraph, chain.c_str(), &inputs.p, &outputs.p, nullptr);
  if (ret < 0) return ret;
  return avfilter_graph_config(m_pGraph, nullptr);
}

int CDeinterlacer::Send(const uint8_t* const planes[4], const int strides[4]) {
  if (!m_pSource) return AVERROR(EINVAL);
  av_frame_unref(m_pIn);
  m_pIn->width = m_nWidth;
  m_pIn->height = m_nHeight;
  m_pIn->format = m_format;
  m_pIn->pts = m_llNextPts++;
  for (int i = 0; i < 4; ++i) {
    m_pIn->data[i] = const_cast<uint8_t*>(planes[i]);
    m_pIn->linesize[i] = strides[i];
  }
  // The bytes are the caller's: the filter takes a copy.
  const int ret = av_buffersrc_add_frame_flags(m_pSource, m_pIn, AV_BUFFERSRC_FLAG_KEEP_REF);
  for (int i = 0; i < 4; ++i) m_pIn->data[i] = nullptr;
  return ret;
}

int CDeinterlacer::SendEnd() { return m_pSource ? av_buffersrc_add_frame_flags(m_pSource, nullptr, 0) : 0; }

const AVFrame* CDeinterlacer::Receive(int* pError) {
  *pError = 0;
  if (!m_pSink) return nullptr;
  av_frame_unref(m_pOut);
  const int ret = av_buffersink_get_frame(m_pSink, m_pOut);
  if (ret >= 0) return m_pOut;
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) *pError = ret;
  return nullptr;
}
