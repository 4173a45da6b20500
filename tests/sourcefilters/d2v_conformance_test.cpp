// Decodes streams made by FFmpeg's MPEG-2 encoder through a project file and compares every frame
// with FFmpeg's own decode of the same stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

struct Variant {
    const char* name;
    EncodeOptions options;
};

EncodeOptions Progressive() { return EncodeOptions{}; }
EncodeOptions Interlaced() {
    EncodeOptions o;
    o.interlaced = true;
    o.alternateScan = true;
    o.intraVlc = true;
    o.nonLinearQuant = true;
    o.dcPrecisionBits = 10;
    return o;
}
EncodeOptions Yuv422() {
    EncodeOptions o;
    o.yuv422 = true;
    return o;
}
EncodeOptions NoBFrames() {
    EncodeOptions o;
    o.bFrames = 0;
    return o;
}
EncodeOptions AllIntra() {
    EncodeOptions o;
    o.gop = 1;
    o.bFrames = 0;
    o.frames = 12;
    return o;
}
EncodeOptions Tall() {
    EncodeOptions o;
    o.width = 32;
    o.height = 2880;
    o.frames = 4;
    o.gop = 12;
    o.bFrames = 0;
    return o;
}

// One stream written as a file, scanned, with FFmpeg's pictures as the reference.
struct Fixture {
    EncodedStream stream;
    std::vector<Picture> reference;
    std::string path;
    ScanResult scan;
    bool programStream = false;

    Fixture(const std::string& name, const EncodeOptions& options, bool ps) : programStream(ps) {
        stream = Encode(options);
        reference = DecodeReference(stream);
        std::vector<uint8_t> bytes = ps ? MuxProgramStream(stream, "vob") : stream.es;
        path = TempPath(name + (ps ? ".vob" : ".m2v"));
        WriteFile(path, bytes);
        scan = ScanStream(bytes, ps);
    }

    ProjectLayout Project(int idct) const {
        ProjectLayout layout;
        layout.files = {path};
        layout.streamType = programStream ? 1 : 0;
        layout.idct = idct;
        layout.gops = GopLinesFrom(scan);
        return layout;
    }

    std::vector<uint8_t> Expected(int picture, const int crop[4]) const {
        const std::vector<int> progressive = ProgressiveFlags(scan);
        return ExpectedYUY2(reference.at(picture), progressive.at(picture) != 0, crop);
    }
};

std::unique_ptr<CD2VDecoder> Open(const ProjectLayout& layout, const std::string& name) {
    const std::string project = TempPath(name + ".d2v");
    WriteText(project, ProjectText(layout));
    auto decoder = std::make_unique<CD2VDecoder>();
    if (!decoder->OpenProject(project.c_str(), TRUE)) return nullptr;
    return decoder;
}

std::vector<uint8_t> DecodeOne(CD2VDecoder& d, uint32_t n) {
    std::vector<uint8_t> frame(static_cast<size_t>(d.GetClipWidth()) * d.GetClipHeight() * 2, 0xAA);
    EXPECT_TRUE(d.DecodeFrame(frame.data(), n, d.GetClipWidth() * 2));
    return frame;
}

void ExpectClose(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what) {
    const PlaneDiff diff = CompareYUY2(got, want);
    for (int p = 0; p < 3; ++p) {
        EXPECT_GE(diff.psnr[p], kMinPsnr) << what << " plane " << p;
        EXPECT_LE(diff.maxDiff[p], kMaxLevelDiff) << what << " plane " << p;
    }
}

const int kNoCrop[4] = {0, 0, 0, 0};

class Conformance : public ::testing::TestWithParam<std::tuple<Variant, bool>> {};

TEST_P(Conformance, EveryFrameMatchesFFmpegForEveryIdct) {
    const Variant& v = std::get<0>(GetParam());
    const bool ps = std::get<1>(GetParam());
    const Fixture fx(v.name, v.options, ps);
    ASSERT_FALSE(fx.scan.gops.empty());
    ASSERT_EQ(ProgressiveFlags(fx.scan).size(), fx.reference.size());
    if (v.options.interlaced) {
        EXPECT_TRUE(fx.scan.alternateScan);
        EXPECT_TRUE(fx.scan.intraVlc);
        EXPECT_TRUE(fx.scan.nonLinearQuant);
        EXPECT_EQ(fx.scan.dcPrecision, 2);
    }
    for (int idct = 1; idct <= 4; ++idct) {
        auto d = Open(fx.Project(idct), std::string(v.name) + (ps ? "_ps" : "_es"));
        ASSERT_TRUE(d) << "idct " << idct;
        ASSERT_EQ(d->GetFrameCount(), fx.reference.size() - 2);
        ASSERT_EQ(d->GetClipWidth(), v.options.width);
        ASSERT_EQ(d->GetClipHeight(), v.options.height);
        for (uint32_t n = 0; n < d->GetFrameCount(); ++n)
            ExpectClose(DecodeOne(*d, n), fx.Expected(n, kNoCrop),
                        std::string(v.name) + " idct " + std::to_string(idct) + " frame " + std::to_string(n));
        // Playing in order seeks once, then continues the stream.
        EXPECT_EQ(d->GetStats().seeks, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Conformance,
    ::testing::Combine(::testing::Values(Variant{"progressive", Progressive()}, Variant{"interlaced", Interlaced()},
                                         Variant{"yuv422", Yuv422()}, Variant{"nob", NoBFrames()},
                                         Variant{"intra", AllIntra()}, Variant{"tall", Tall()}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_ProgramStream" : "_Elementary");
    });

}  // namespace
