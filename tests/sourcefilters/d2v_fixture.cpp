/*
 * Builds the material for the D2V decoder tests: it paints a moving test picture, encodes it with
 * FFmpeg's MPEG-1 or MPEG-2 encoder, decodes it again with FFmpeg for reference pictures, can mux
 * it into a program stream, and scans the bytes to derive the GOP lines and picture flags of a
 * project file whose text ProjectText writes. Encode comes first; DecodeReference,
 * MuxProgramStream and ScanStream work on its result or on bytes made from it, and GopLinesFrom
 * and ProgressiveFlags read a ScanResult. ExpectedYUY2 turns a reference picture into the bytes
 * the decoder should give, and CompareYUY2 measures how far a decode is from them.
 * DecodeEverything and Damage drive the damage tests by checking every output buffer for writes
 * outside the picture. Files created here are named through TempPath inside one scratch folder per
 * process.
 */
#include "tests/sourcefilters/d2v_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "sourcefilters/d2v/D2VDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace d2vtest {
namespace {

// Turns a failed FFmpeg or file call into an exception, so the test using the fixture stops there
// instead of working on a half-built stream.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Deterministic moving picture with texture, so that prediction has real vectors to find.
void Paint(AVFrame* f, int k) {
  const int w = f->width, h = f->height;
  uint32_t seed = 12345u + static_cast<uint32_t>(k) * 0;  // same texture every frame: it moves
  // Luma is a diagonal ramp plus a checkerboard of 8x8 squares, both sampled at a position shifted
  // by (2k, k). At k=1, pixel (0,0) reads position (2,1): 40 + (10 + 3) = 53, and the checker term
  // is 0, giving 53 before noise.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The generator steps once per luma sample, and bits 16..18 of it add 0..7 of noise.
      seed = seed * 1103515245u + 12345u;
      const int sx = x + 2 * k, sy = y + k;  // pans right-down
      int v = 40 + ((sx * 5 + sy * 3) & 127) + (((sx / 8 + sy / 8) & 1) ? 40 : 0);
      const int bx = (x - 3 * k) % w, by = (y - k) % h;
      // A bright block spanning w/3..w/2 across and h/4..h/2 down, displaced by (3k, k), overrides
      // the pattern so that motion has a sharp edge.
      if (bx > w / 3 && bx < w / 2 && by > h / 4 && by < h / 2) v = 230 - ((x + y) & 15);
      v += static_cast<int>((seed >> 16) & 7);
      // Stored values are held to 16..235, the video luma range.
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(std::clamp(v, 16, 235));
    }
  }
  // Chroma is half width in both formats; 4:2:0 halves the height too and 4:2:2 keeps it, so a
  // 64x64 4:2:0 frame has 32x32 chroma planes.
  const int cw = w / 2, ch = f->format == AV_PIX_FMT_YUV420P ? h / 2 : h;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // Both chroma ramps depend on k, so chroma changes every frame as well; Cb stays within
      // 96..159 and Cr within 88..167.
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + ((x * 3 + k) % 64) - 32);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + ((y * 2 + x + 2 * k) % 80) - 40);
    }
}

// Reads n bits, most significant first, from bitPos; bits beyond size read as 0, so a header cut
// short at the end yields zeros. Example: bytes 0x12 0x34, bitPos 0, n 10 give binary 0001001000 =
// 72.
uint32_t ReadBits(const uint8_t* p, size_t size, size_t bitPos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const size_t b = bitPos + i;
    const int bit = (b / 8 < size) ? (p[b / 8] >> (7 - b % 8)) & 1 : 0;
    v = (v << 1) | bit;
  }
  return v;
}

// Video payload of the MPEG-2 form packets of stream 0xE0, with the pack offset of every byte.
void Demux(const std::vector<uint8_t>& file, std::vector<uint8_t>& es, std::vector<uint64_t>& packOf) {
  // Walks start codes (00 00 01 id); a pack header records its offset and is skipped by 14 bytes
  // plus the stuffing length held in the low 3 bits of byte 13.
  size_t i = 0;
  uint64_t pack = 0;
  while (i + 4 <= file.size()) {
    if (!(file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1)) {
      ++i;
      continue;
    }
    const int id = file[i + 3];
    if (id == 0xBA) {
      pack = i;
      i += 14 + (i + 13 < file.size() ? (file[i + 13] & 7) : 0);
      continue;
    }
    // Other ids below 0xBB have no length field and are stepped over by 4; packets with larger ids
    // carry a 16-bit body length in bytes 4 and 5.
    if (id < 0xBB || i + 6 > file.size()) {
      i += 4;
      continue;
    }
    const size_t length = (file[i + 4] << 8) | file[i + 5];
    const size_t start = i + 6, end = std::min(file.size(), start + length);
    // Only video stream 0xE0 with an MPEG-2 PES header (top bits 10) contributes; its payload
    // starts after three fixed header bytes plus the header data length in byte start+2, and end
    // is clamped so a truncated last packet is cut at the file's end.
    if (id == 0xE0 && start + 3 <= end && (file[start] & 0xC0) == 0x80) {
      const size_t payload = start + 3 + file[start + 2];
      for (size_t j = payload; j < end; ++j) {
        es.push_back(file[j]);
        packOf.push_back(pack);
      }
    }
    // Jumping to the packet's end means start codes inside a body are never taken for packet
    // headers.
    i = end;
  }
}

AVCodecContext* OpenEncoder(const EncodeOptions& o) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder(o.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
  Check(codec != nullptr, "no MPEG video encoder");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = o.width;
  c->height = o.height;
  c->time_base = AVRational{1, 25};
  c->framerate = AVRational{25, 1};
  c->pix_fmt = o.yuv422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
  c->gop_size = o.gop;
  c->max_b_frames = o.bFrames;
  c->flags |= AV_CODEC_FLAG_CLOSED_GOP | AV_CODEC_FLAG_QSCALE;
  c->global_quality = FF_QP2LAMBDA * 4;
  c->qmin = 2;
  c->qmax = o.nonLinearQuant ? 28 : 31;
  c->bit_rate = 4000000;
  c->rc_max_rate = 0;
  av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
  if (o.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  if (!o.mpeg1) {
    av_opt_set_int(c->priv_data, "alternate_scan", o.alternateScan, 0);
    av_opt_set_int(c->priv_data, "intra_vlc", o.intraVlc, 0);
    av_opt_set_int(c->priv_data, "non_linear_quant", o.nonLinearQuant, 0);
    // The dc option takes bits, which the picture coding extension stores as bits minus 8, so the
    // interlaced variant's 10 shows up in ScanStream as dcPrecision 2.
    av_opt_set_int(c, "dc", o.dcPrecisionBits, 0);
  }
  Check(avcodec_open2(c, codec, nullptr) == 0, "cannot open the encoder");
  return c;
}

}  // namespace

// Each frame is painted, stamped with pts k and the fixed quality, and sent; every packet received
// is kept with its timestamps for the reference decoder and the muxer, and also appended to es.
EncodedStream Encode(const EncodeOptions& o) {
  EncodedStream out;
  out.options = o;
  AVCodecContext* c = OpenEncoder(o);
  AVFrame* frame = av_frame_alloc();
  frame->format = c->pix_fmt;
  frame->width = o.width;
  frame->height = o.height;
  Check(av_frame_get_buffer(frame, 0) == 0, "frame buffer");
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&]() {
    while (avcodec_receive_packet(c, pkt) == 0) {
      Packet p;
      p.data.assign(pkt->data, pkt->data + pkt->size);
      p.pts = pkt->pts;
      p.dts = pkt->dts;
      p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      out.es.insert(out.es.end(), p.data.begin(), p.data.end());
      out.packets.push_back(std::move(p));
      av_packet_unref(pkt);
    }
  };
  for (int k = 0; k < o.frames; ++k) {
    // The encoder may still hold the previous frame's buffer, so it is made writable before
    // painting over it.
    Check(av_frame_make_writable(frame) == 0, "frame writable");
    Paint(frame, k);
    frame->pts = k;
    frame->quality = c->global_quality;
    frame->interlaced_frame = o.interlaced ? 1 : 0;
    frame->top_field_first = o.interlaced ? 1 : 0;
    Check(avcodec_send_frame(c, frame) == 0, "encode");
    drain();
  }
  // Sending null flushes the encoder, so pictures held back for B-frame reordering are also
  // received.
  avcodec_send_frame(c, nullptr);
  drain();
  // A sequence end code closes the stream like a real recording.
  const uint8_t end[4] = {0, 0, 1, 0xB7};
  // The end code goes only into es, not into packets, so the reference decoder and the muxer never
  // see it.
  out.es.insert(out.es.end(), end, end + 4);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return out;
}

std::vector<Picture> DecodeReference(const EncodedStream& stream) {
  av_log_set_level(AV_LOG_FATAL);  // damaged test streams make the decoder talk
  std::vector<Picture> pictures;
  const AVCodec* codec = avcodec_find_decoder(stream.options.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  // Selects FFmpeg's simple IDCT instead of leaving the choice to the library, so the reference
  // does not depend on the machine.
  c->idct_algo = FF_IDCT_SIMPLE;
  Check(avcodec_open2(c, codec, nullptr) == 0, "cannot open the decoder");
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&]() {
    while (avcodec_receive_frame(c, f) == 0) {
      Picture p;
      p.width = f->width;
      p.height = f->height;
      p.chromaWidth = f->width / 2;
      // Any format other than YUV420P is treated as full-height chroma, which covers the 4:2:2
      // streams made here.
      p.chromaHeight = f->format == AV_PIX_FMT_YUV420P ? f->height / 2 : f->height;
      for (int y = 0; y < p.height; ++y)
        p.y.insert(p.y.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + p.width);
      for (int y = 0; y < p.chromaHeight; ++y) {
        p.u.insert(p.u.end(), f->data[1] + y * f->linesize[1], f->data[1] + y * f->linesize[1] + p.chromaWidth);
        p.v.insert(p.v.end(), f->data[2] + y * f->linesize[2], f->data[2] + y * f->linesize[2] + p.chromaWidth);
      }
      pictures.push_back(std::move(p));
      av_frame_unref(f);
    }
  };
  // Packets go in coding order and are drained after each send; frames come out in display order,
  // which is the order the tests index.
  for (const Packet& p : stream.packets) {
    av_new_packet(pkt, static_cast<int>(p.data.size()));
    std::memcpy(pkt->data, p.data.data(), p.data.size());
    avcodec_send_packet(c, pkt);
    av_packet_unref(pkt);
    drain();
  }
  avcodec_send_packet(c, nullptr);
  drain();
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return pictures;
}

std::vector<uint8_t> MuxProgramStream(const EncodedStream& stream, const char* format) {
  // One file per format name is reused, so a later mux overwrites the previous one before it is
  // read back.
  const std::string path = TempPath(std::string("mux_") + format + ".mpg");
  AVFormatContext* oc = nullptr;
  Check(avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()) >= 0, "muxer");
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = stream.options.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
  st->codecpar->width = stream.options.width;
  st->codecpar->height = stream.options.height;
  st->time_base = AVRational{1, 90000};
  Check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "open output");
  Check(avformat_write_header(oc, nullptr) >= 0, "header");
  AVPacket* pkt = av_packet_alloc();
  for (const Packet& p : stream.packets) {
    av_new_packet(pkt, static_cast<int>(p.data.size()));
    std::memcpy(pkt->data, p.data.data(), p.data.size());
    // Shift so that the first decode time is not negative.
    pkt->pts = p.pts + 2;
    pkt->dts = p.dts + 2;
    if (p.key) pkt->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(pkt, AVRational{1, 25}, st->time_base);
    pkt->stream_index = 0;
    Check(av_interleaved_write_frame(oc, pkt) >= 0, "write packet");
  }
  av_write_trailer(oc);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  av_packet_free(&pkt);
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Check(f != nullptr, "read back");
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  return bytes;
}

ScanResult ScanStream(const std::vector<uint8_t>& file, bool programStream) {
  std::vector<uint8_t> es;
  std::vector<uint64_t> packOf;
  if (programStream)
    Demux(file, es, packOf);
  else
    es = file;
  // Maps a position in the elementary bytes to a file offset: the pack holding that byte for a
  // program stream, the position itself otherwise.
  auto offsetOf = [&](size_t i) -> uint64_t { return programStream ? packOf[i] : i; };

  ScanResult r;
  std::vector<std::vector<std::pair<int, ScannedPicture>>> coded;  // per GOP: (temporal ref, picture)
  // A sequence header's position is kept so the GOP after it is placed at the sequence header; a
  // GOP with none before it since the last GOP uses its own position.
  int64_t pendingSequence = -1;
  bool expectSecondField = false, inSecondField = false;
  for (size_t i = 0; i + 4 <= es.size(); ++i) {
    if (!(es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)) continue;
    const int code = es[i + 3];
    const uint8_t* p = es.data() + i + 4;
    const size_t left = es.size() - i - 4;
    if (code == 0xB3) {
      pendingSequence = static_cast<int64_t>(i);
    } else if (code == 0xB8) {
      ScannedGop g;
      g.offset = offsetOf(pendingSequence >= 0 ? static_cast<size_t>(pendingSequence) : i);
      pendingSequence = -1;
      r.gops.push_back(g);
      coded.emplace_back();
    } else if (code == 0x00 && !coded.empty()) {
      if (expectSecondField) {  // second field of the same frame
        expectSecondField = false;
        inSecondField = true;
        continue;
      }
      inSecondField = false;
      ScannedPicture pic;
      // The picture header holds a 10-bit temporal reference then a 3-bit coding type (1 I, 2 P, 3
      // B), which indexes sawPicture.
      pic.temporalReference = static_cast<int>(ReadBits(p, left, 0, 10));
      pic.type = static_cast<int>(ReadBits(p, left, 10, 3));
      if (pic.type >= 1 && pic.type <= 3) r.sawPicture[pic.type] = true;
      coded.back().emplace_back(pic.temporalReference, pic);
    } else if (code == 0xB5 && left > 0 && (p[0] >> 4) == 8 && !inSecondField && !coded.empty() &&
               !coded.back().empty()) {
      const size_t b = 4 + 16;  // after the extension id and the four f_codes
      ScannedPicture& pic = coded.back().back().second;
      // Fields follow in picture coding extension order: DC precision, picture structure, top
      // field first, then the flags at fixed offsets up to progressive_frame at +12.
      const int dcPrecision = static_cast<int>(ReadBits(p, left, b, 2));
      const int structure = static_cast<int>(ReadBits(p, left, b + 2, 2));
      const int tff = static_cast<int>(ReadBits(p, left, b + 4, 1));
      const int nonLinear = static_cast<int>(ReadBits(p, left, b + 7, 1));
      const int intraVlc = static_cast<int>(ReadBits(p, left, b + 8, 1));
      const int alternate = static_cast<int>(ReadBits(p, left, b + 9, 1));
      const int rff = static_cast<int>(ReadBits(p, left, b + 10, 1));
      const int progressive = static_cast<int>(ReadBits(p, left, b + 12, 1));
      // Repeat-first-field goes in bit 0 and top-field-first in bit 1; tff 1 with rff 0 gives 2,
      // the value the damage test uses to pad its long GOP line.
      pic.flags = rff | (tff << 1);
      pic.progressiveFrame = progressive;
      // Stream-wide coding settings keep the largest DC precision and the OR of each flag over all
      // pictures.
      r.dcPrecision = std::max(r.dcPrecision, dcPrecision);
      r.nonLinearQuant |= nonLinear != 0;
      r.intraVlc |= intraVlc != 0;
      r.alternateScan |= alternate != 0;
      // A structure other than 3 is a field picture, so the next picture header is taken as its
      // second field.
      if (structure != 3) expectSecondField = true;
    }
  }
  // Each GOP's pictures are sorted by temporal reference into display order; coded I2 B0 B1 P5
  // becomes B0 B1 I2 P5, and the stable sort keeps coding order for equal references.
  for (size_t g = 0; g < r.gops.size(); ++g) {
    auto pics = coded[g];
    std::stable_sort(pics.begin(), pics.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [tr, pic] : pics) r.gops[g].pictures.push_back(pic);
  }
  return r;
}

// GOP offsets become 2048-byte sectors, and GOPs starting in the same sector share one line with
// their flags appended: offsets 100 and 1900 give one line for sector 0, offset 5000 a new line
// for sector 2.
std::vector<GopLine> GopLinesFrom(const ScanResult& scan, int file) {
  std::vector<GopLine> lines;
  for (const ScannedGop& g : scan.gops) {
    const uint64_t sector = g.offset / 2048;
    if (lines.empty() || lines.back().sector != sector) {
      GopLine line;
      line.file = file;
      line.sector = sector;
      lines.push_back(line);
    }
    for (const ScannedPicture& p : g.pictures) lines.back().flags.push_back(p.flags);
  }
  return lines;
}

// Flags are listed across GOPs in display order, so index n matches reference picture n.
std::vector<int> ProgressiveFlags(const ScanResult& scan) {
  std::vector<int> flags;
  for (const ScannedGop& g : scan.gops)
    for (const ScannedPicture& p : g.pictures) flags.push_back(p.progressiveFrame);
  return flags;
}

// Writes the header, the file count and each file as its name length then name, the setting lines,
// a blank line, then a GOP line per entry; file 0 at sector 26 with flags 2 2 becomes 7 0 1A 2 2.
std::string ProjectText(const ProjectLayout& s) {
  std::string t = "DVD2AVIProjectFile\n" + std::to_string(s.files.size()) + "\n";
  for (const std::string& f : s.files) t += std::to_string(f.size()) + " " + f + "\n";
  char line[256];
  std::snprintf(line, sizeof line, "\nStream_Type=%d,0,0\n", s.streamType);
  t += line;
  t += "iDCT_Algorithm=" + std::to_string(s.idct) + "\n";
  t += "YUVRGB_Scale=" + std::to_string(s.yuvRgbScale) + "\n";
  t += s.luminanceLine + "\n";
  std::snprintf(line, sizeof line, "Picture_Size=%d,%d,%d,%d,0,0\n", s.crop[0], s.crop[1], s.crop[2], s.crop[3]);
  t += line;
  t += "Field_Operation=" + std::to_string(s.fieldOperation) + "\n";
  t += "Frame_Rate=" + std::to_string(s.frameRate) + "\n";
  t += "Location=0,0,0,0\n\n";
  for (const GopLine& g : s.gops) {
    std::snprintf(line, sizeof line, "7 %d %llX", g.file, static_cast<unsigned long long>(g.sector));
    t += line;
    for (int f : g.flags) t += " " + std::to_string(f);
    t += "\n";
  }
  // The closing 9 line is written only when endToken is set, so tests can also build projects
  // without it.
  if (s.endToken) t += "9\n";
  return t;
}

namespace {

// One scratch folder per test process, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* dir = std::getenv("SCISSEL_TEST_TMP");
    // The folder is named after the process id so that test processes running at once use separate
    // folders.
    m_path = std::filesystem::path(dir ? dir : "/tmp") / ("d2v-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Removal errors are ignored so that ending the process never throws from a destructor.
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace

std::string TempPath(const std::string& name) {
  // A function-local static creates the folder on the first call and removes it at exit; the same
  // name always gives the same path, so later writes replace earlier files.
  static const ScratchFolder folder;
  return (folder.Path() / name).string();
}

// Same steps as the conformance fixture's program-stream case, with the IDCT and other settings
// left at the layout's defaults.
ReadyProject MakeProgramStreamProject(const std::string& name, const EncodeOptions& options) {
  ReadyProject ready;
  const EncodedStream stream = Encode(options);
  ready.reference = DecodeReference(stream);
  const std::vector<uint8_t> ps = MuxProgramStream(stream, "vob");
  ready.video = TempPath(name + ".vob");
  WriteFile(ready.video, ps);
  ProjectLayout layout;
  layout.files = {ready.video};
  layout.streamType = 1;
  layout.gops = GopLinesFrom(ScanStream(ps, true));
  ready.project = TempPath(name + ".d2v");
  WriteText(ready.project, ProjectText(layout));
  return ready;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr, "write file");
  // An empty vector still creates an empty file, which the damage test uses as an empty last file.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ExpectedYUY2(const Picture& pic, bool progressive, const int crop[4]) {
  const int w = pic.width, h = pic.height, cw = pic.chromaWidth;
  std::vector<uint8_t> u422(static_cast<size_t>(cw) * h), v422(u422.size());
  if (pic.chromaHeight == h) {
    u422 = pic.u;
    v422 = pic.v;
  } else {
    const int rows = pic.chromaHeight;
    for (int plane = 0; plane < 2; ++plane) {
      const std::vector<uint8_t>& in = plane ? pic.v : pic.u;
      std::vector<uint8_t>& out = plane ? v422 : u422;
      for (int x = 0; x < cw; ++x) {
        auto I = [&](int k) { return static_cast<int>(in[static_cast<size_t>(k) * cw + x]); };
        auto O = [&](int k, int v) { out[static_cast<size_t>(k) * cw + x] = static_cast<uint8_t>(v); };
        if (progressive) {
          for (int k = 0; k < rows; ++k) {
            // Each 4:2:0 chroma row k makes two rows weighted 3:1 towards itself, copying at the
            // edges. With I(0)=100 and I(1)=120, row 1 is (300 + 120 + 2) >> 2 = 105 and row 2 is
            // (100 + 360 + 2) >> 2 = 115.
            O(2 * k, k == 0 ? I(0) : (I(k - 1) + 3 * I(k) + 2) >> 2);
            O(2 * k + 1, k == rows - 1 ? I(k) : (3 * I(k) + I(k + 1) + 2) >> 2);
          }
        } else {
          // Each field on its own, but for the first group's second row and the very last row,
          // which take one neighbour from the other field.
          for (int m = 0; m < rows / 2; ++m) {
            const bool first = m == 0, last = m == rows / 2 - 1;
            // Even input rows belong to the top field, odd ones to the bottom; with I(0)=100 and
            // I(2)=140, output row 2 is (500 + 420 + 4) >> 3 = 115.
            O(4 * m, first ? I(2 * m) : (I(2 * m - 2) + 7 * I(2 * m) + 4) >> 3);
            O(4 * m + 1, first ? (3 * I(0) + 5 * I(1) + 4) >> 3 : (3 * I(2 * m - 1) + 5 * I(2 * m + 1) + 4) >> 3);
            O(4 * m + 2, last ? I(2 * m) : (5 * I(2 * m) + 3 * I(2 * m + 2) + 4) >> 3);
            O(4 * m + 3, last ? (7 * I(2 * m + 1) + I(2 * m) + 4) >> 3 : (7 * I(2 * m + 1) + I(2 * m + 3) + 4) >> 3);
          }
        }
      }
    }
  }
  // crop holds top, bottom, left, right in that order: a 64-wide picture cropped 2 left and 4
  // right gives 58 columns.
  const int clipW = w - crop[2] - crop[3], clipH = h - crop[0] - crop[1];
  std::vector<uint8_t> out(static_cast<size_t>(clipW) * clipH * 2);
  for (int r = 0; r < clipH; ++r) {
    const int row = r + crop[0];
    for (int x = 0; x < clipW; x += 2) {
      const int sx = x + crop[2];
      uint8_t* d = &out[(static_cast<size_t>(r) * clipW + x) * 2];
      d[0] = pic.y[static_cast<size_t>(row) * w + sx];
      // Each pixel pair is written Y U Y V, and both pixels of a pair share chroma column sx / 2.
      d[1] = u422[static_cast<size_t>(row) * cw + sx / 2];
      d[2] = pic.y[static_cast<size_t>(row) * w + sx + 1];
      d[3] = v422[static_cast<size_t>(row) * cw + sx / 2];
    }
  }
  return out;
}

PlaneDiff CompareYUY2(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  PlaneDiff d{};
  double sq[3] = {0, 0, 0};
  size_t n[3] = {0, 0, 0};
  const size_t size = std::min(a.size(), b.size());
  for (size_t i = 0; i < size; ++i) {
    // YUY2 bytes alternate luma and chroma, so even bytes are Y, bytes at 1 mod 4 are U and bytes
    // at 3 mod 4 are V.
    const int plane = (i % 2 == 0) ? 0 : ((i % 4 == 1) ? 1 : 2);
    const int diff = std::abs(int(a[i]) - int(b[i]));
    sq[plane] += double(diff) * diff;
    ++n[plane];
    d.maxDiff[plane] = std::max(d.maxDiff[plane], diff);
  }
  for (int p = 0; p < 3; ++p) {
    const double mse = n[p] ? sq[p] / n[p] : 0;
    // PSNR is 10 log10(255^2 / MSE), so an MSE of 1 gives about 48.1 dB; identical planes report
    // 99.
    d.psnr[p] = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  }
  // Buffers of different sizes compare only their common prefix, and luma PSNR is forced to 0 so
  // the threshold check fails.
  if (a.size() != b.size()) d.psnr[0] = 0;
  return d;
}

namespace {

// One call of DecodeFrame into a buffer of noise: a success must have written every row of the
// picture, and no call may touch the bytes beyond a row's end (the decoder may run on to the next
// multiple of 8 pixels) or after the last row.
void DecodeOneChecked(CD2VDecoder& d, uint32_t n, std::mt19937& rng, DecodeSummary& summary) {
  const int rowBytes = d.GetOutputRowBytes();
  const int bytesPerPixel = d.IsYUY2Output() ? 2 : 3;
  // Rows may be written up to the width rounded up to 8 pixels; pitch adds 32 guard bytes after
  // that, so a 60-wide YUY2 clip gets 128 writable bytes and a pitch of 160.
  const int writable = (d.GetClipWidth() + 7) / 8 * 8 * bytesPerPixel;
  const int pitch = writable + 32;
  const size_t height = static_cast<size_t>(d.GetClipHeight());
  std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * height + 64);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> before = buffer;
  const bool ok = d.DecodeFrame(buffer.data(), n, pitch);
  ok ? ++summary.decoded : ++summary.failed;
  int overruns = 0, unwritten = 0;
  for (size_t row = 0; row < height; ++row) {
    const size_t at = row * static_cast<size_t>(pitch);
    overruns +=
        !std::equal(buffer.begin() + at + writable, buffer.begin() + at + pitch, before.begin() + at + writable);
    // A row counts as unwritten when a successful call left all of its rowBytes bytes equal to the
    // noise that was there before.
    unwritten += ok && std::equal(buffer.begin() + at, buffer.begin() + at + rowBytes, before.begin() + at);
  }
  const std::string what = "frame " + std::to_string(n) + ": ";
  if (overruns) summary.faults.push_back(what + "wrote past the end of " + std::to_string(overruns) + " rows");
  if (unwritten)
    summary.faults.push_back(what + "reported success but left " + std::to_string(unwritten) + " rows unwritten");
  if (!std::equal(buffer.end() - 64, buffer.end(), before.end() - 64))
    summary.faults.push_back(what + "wrote past the last row");
}

}  // namespace

DecodeSummary DecodeEverything(const std::string& projectText, uint32_t seed) {
  DecodeSummary summary;
  const std::string path = TempPath("everything.d2v");
  WriteText(path, projectText);
  CD2VDecoder d;
  // A project that fails to open is not a fault; opened simply stays false.
  if (!d.OpenProject(path.c_str(), TRUE)) return summary;
  summary.opened = true;
  std::mt19937 rng(seed);
  // A frame past a damaged or missing part of the stream may fail; it must fail cleanly.
  for (uint32_t n = 0; n < d.GetFrameCount(); ++n) DecodeOneChecked(d, n, rng, summary);
  // Six frames at random after the in-order pass make the decoder seek, often backwards, in the
  // same stream.
  for (int i = 0; i < 6; ++i) DecodeOneChecked(d, rng() % d.GetFrameCount(), rng, summary);
  return summary;
}

void Damage(std::vector<uint8_t>& bytes, uint32_t seed) {
  if (bytes.empty()) return;
  std::mt19937 rng(seed);
  // Makes 1 to 24 changes, repeatable for a given seed.
  const int flips = 1 + static_cast<int>(rng() % 24);
  for (int i = 0; i < flips; ++i) {
    // Half the changes land in the first 160 bytes, where the headers sit, and the rest anywhere
    // in the stream.
    const size_t at = (rng() & 1) ? rng() % std::min<size_t>(bytes.size(), 160) : rng() % bytes.size();
    // Three changes in four flip one bit; the fourth replaces the byte with a random value.
    bytes[at] = (rng() & 3) ? static_cast<uint8_t>(bytes[at] ^ (1u << (rng() % 8))) : static_cast<uint8_t>(rng());
  }
}

}  // namespace d2vtest
