// Decodes one generated MPEG-2 stream with the D2V decoder (through a project file, every frame in
// order, YUY2 output) and with FFmpeg's mpeg2video decoder (one thread, planar output), and prints
// frames per second for each and their ratio.
//   d2v_bench [width height frames [idct]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;
using Clock = std::chrono::steady_clock;

namespace {

double FfmpegFps(const EncodedStream& stream, int threads) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = threads;
  if (avcodec_open2(c, codec, nullptr) != 0) return 0;
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  int frames = 0;
  const auto start = Clock::now();
  for (const Packet& p : stream.packets) {
    av_new_packet(pkt, static_cast<int>(p.data.size()));
    std::memcpy(pkt->data, p.data.data(), p.data.size());
    avcodec_send_packet(c, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(c, f) == 0) ++frames;
  }
  avcodec_send_packet(c, nullptr);
  while (avcodec_receive_frame(c, f) == 0) ++frames;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return frames / seconds;
}

double OurFps(const std::string& project, uint32_t& frameCount, uint64_t& seeks) {
  CD2VDecoder d;
  if (!d.OpenProject(project.c_str(), TRUE)) return 0;
  const int pitch = d.GetOutputRowBytes();
  std::vector<uint8_t> frame(static_cast<size_t>(pitch) * d.GetClipHeight());
  frameCount = d.GetFrameCount();
  const auto start = Clock::now();
  for (uint32_t n = 0; n < frameCount; ++n) d.DecodeFrame(frame.data(), n, pitch);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  seeks = d.GetStats().seeks;
  return frameCount / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  EncodeOptions o;
  o.width = argc > 3 ? std::atoi(argv[1]) : 720;
  o.height = argc > 3 ? std::atoi(argv[2]) : 576;
  o.frames = argc > 3 ? std::atoi(argv[3]) : 250;
  o.gop = 12;
  o.bFrames = 2;
  std::printf("Encoding %d frames of %dx%d MPEG-2 (GOP 12, 2 B-frames)...\n", o.frames, o.width, o.height);
  const EncodedStream stream = Encode(o);
  const std::string path = TempPath("bench.m2v");
  WriteFile(path, stream.es);
  ProjectLayout layout;
  layout.files = {path};
  layout.gops = GopLinesFrom(ScanStream(stream.es, false));
  std::printf("%zu GOP lines\n", layout.gops.size());

  std::vector<int> variants = {1, 3, 4};
  if (argc > 4) variants = {std::atoi(argv[4])};
  std::vector<std::string> projects;
  for (int idct : variants) {
    layout.idct = idct;
    projects.push_back(TempPath("bench_" + std::to_string(idct) + ".d2v"));
    WriteText(projects.back(), ProjectText(layout));
  }

  // Best of five rounds for each decoder, the decoders taking turns within a round, so that other
  // load on the machine reaches both alike and stays out of the best figures.
  double ffmpeg = 0;
  std::vector<double> ours(variants.size(), 0);
  uint32_t frames = 0;
  uint64_t seeks = 0;
  for (int round = 0; round < 5; ++round) {
    ffmpeg = std::max(ffmpeg, FfmpegFps(stream, 1));
    for (size_t v = 0; v < variants.size(); ++v) ours[v] = std::max(ours[v], OurFps(projects[v], frames, seeks));
  }
  std::printf("%-40s %8.1f fps\n", "FFmpeg mpeg2video, 1 thread (planar)", ffmpeg);
  for (size_t v = 0; v < variants.size(); ++v) {
    char label[64];
    std::snprintf(label, sizeof label, "D2V decoder, iDCT %d (YUY2)", variants[v]);
    std::printf("%-40s %8.1f fps  (%u frames, %llu seeks)  ratio to FFmpeg %.2f\n", label, ours[v], frames,
                static_cast<unsigned long long>(seeks), ours[v] / ffmpeg);
    std::remove(projects[v].c_str());
  }
  std::remove(path.c_str());
  return 0;
}
