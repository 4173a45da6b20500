#include "platform/kit/registration.h"

#include <mutex>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/runtime.h"
#include "platform/kit/kit_decoders.h"
#include "platform/kit/kit_misc_filters.h"
#include "platform/kit/kit_splitters.h"

namespace {

template <class T>
void Register(REFCLSID clsid) {
  CoRegisterClass(clsid, MakeClassCreator<T>());
}

// A family's source or splitter under the class id its row gives.
void RegisterFamilyClass(const kit::FormatFamilyRow& row, CFFmpegSplitterFilter::Kind kind) {
  const CLSID& clsid = kind == CFFmpegSplitterFilter::Kind::Source ? row.source.clsid : row.splitter.clsid;
  // The lambda holds a reference to the row, so the row must outlive the class table entry;
  // RegisterOnce passes rows of kit::kFormatFamilies itself. Each family thus uses the one
  // CFFmpegSplitterFilter class, told apart by row and kind.
  CoRegisterClass(clsid, MakeClassCreatorFrom([&row, kind](IUnknown* outer, HRESULT* phr) {
                    return new (std::nothrow) CFFmpegSplitterFilter(row, kind, outer, phr);
                  }));
}

// Type lists for the mapper pins, where GUID_NULL as subtype stands for any subtype of the major
// type.
const REGPINTYPES kVideoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
const REGPINTYPES kAudioAny[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGPINTYPES kVideoRgb[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const REGPINTYPES kAudioPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES kAviStream[] = {{&MEDIATYPE_Stream, &kit::FormatFamilyRowOf(kit::FormatFamily::Avi).streamSubtype}};
const REGPINTYPES kSplitterOut[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};
const REGPINTYPES kMpeg1Video[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Packet},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload}};

struct MapperEntry {
  const CLSID* clsid;
  const wchar_t* name;
  DWORD merit;
  const REGPINTYPES* in;
  UINT inCount;
  const REGPINTYPES* out;
  UINT outCount;
};

// What the mapper knows of the kit's stand-ins and generic decoders: one input and one output
// pin with their types.
HRESULT RegisterInMapper(IFilterMapper2* mapper, const MapperEntry& e) {
  // An input and an output pin, each with one instance and the entry's type list; the counts must
  // match the lengths of those arrays.
  const REGFILTERPINS2 pins[] = {
      {0, 1, e.inCount, e.in, 0, nullptr, nullptr},
      {REG_PINFLAG_B_OUTPUT, 1, e.outCount, e.out, 0, nullptr, nullptr},
  };
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = e.merit;
  rf.cPins2 = 2;
  rf.rgPins2 = pins;
  // Filed in the legacy filter category with the entry's merit, which ranks candidates that accept
  // the same types.
  return mapper->RegisterFilter(*e.clsid, e.name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf);
}

HRESULT RegisterOnce() {
  HRESULT hr = RegisterStreamingRuntime();
  if (FAILED(hr)) return hr;

  // Every family's source and splitter, as the families' table names them.
  for (const kit::FormatFamilyRow& row : kit::kFormatFamilies) {
    // A row without a source or splitter name has no such class, and rows flagged ownSourceClass
    // get no generic source creator here.
    if (row.source.name && !row.ownSourceClass) RegisterFamilyClass(row, CFFmpegSplitterFilter::Kind::Source);
    if (row.splitter.name) RegisterFamilyClass(row, CFFmpegSplitterFilter::Kind::Splitter);
  }
  Register<CShoutcastSource>(CLSID_ShoutcastSource);
  Register<CVTSReader>(CLSID_VTSReader);
  Register<CAVI2AC3Filter>(CLSID_AVI2AC3Filter);
  Register<CMpeg2DecFilter>(CLSID_Mpeg2DecFilter);
  Register<CMpaDecFilter>(CLSID_MpaDecFilter);
  Register<CRealVideoDecoder>(CLSID_RealVideoDecoder);
  Register<CRealAudioDecoder>(CLSID_RealAudioDecoder);
  Register<CRoQVideoDecoder>(CLSID_RoQVideoDecoder);
  Register<CRoQAudioDecoder>(CLSID_RoQAudioDecoder);
  Register<CDiracVideoDecoder>(CLSID_DiracVideoDecoder);
  Register<CNullTextRenderer>(CLSID_NullTextRenderer);
  Register<CKitGenericVideoDecoder>(CLSID_KitVideoDecoder);
  Register<CKitGenericAudioDecoder>(CLSID_KitAudioDecoder);
  Register<CMpegVideoCodecStandIn>(CLSID_CMpegVideoCodec);
  Register<CAcmWrapperStandIn>(CLSID_ACMWrapper);

  CComPtr<IFilterMapper2> mapper;
  // If the mapper cannot be created, the class registrations above stay in place but the kit
  // reports failure.
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&mapper.p));
  if (FAILED(hr)) return hr;
  const MapperEntry entries[] = {
      {&CLSID_KitVideoDecoder, L"Video Decoder (FFmpeg)", MERIT_NORMAL, kVideoAny, 1, kVideoRgb, 2},
      {&CLSID_KitAudioDecoder, L"Audio Decoder (FFmpeg)", MERIT_NORMAL, kAudioAny, 1, kAudioPcm, 1},
      {&CLSID_AviSplitter, L"AVI Splitter", MERIT_NORMAL, kAviStream, 1, kSplitterOut, 2},
      {&CLSID_CMpegVideoCodec, L"MPEG Video Decoder", MERIT_NORMAL, kMpeg1Video, 2, kVideoRgb, 2},
      // Below the generic audio decoder, which also widens PCM: the graph code creates this one
      // by its class when it wants it.
      {&CLSID_ACMWrapper, L"ACM Wrapper", MERIT_NORMAL - 1, kAudioPcm, 1, kAudioPcm, 1},
  };
  // Stops at the first entry that fails, leaving the earlier entries registered.
  for (const auto& e : entries) {
    hr = RegisterInMapper(mapper, e);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterFilterKit() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // call_once runs RegisterOnce at most once even with concurrent callers; a failure is cached
  // too, so later calls return it without retrying.
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}
