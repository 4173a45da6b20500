// The internal filter table: source rows (by protocol, check bytes and extension) and transform
// rows (splitters, decoders, sinks and blocked filters) that every custom graph manager starts with.
#include "graph/FGManagerCustom.h"

#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "graph/InternalFilters.h"
#include "graph/RegistryRead.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/com/propbag.h"
#include "platform/win/text.h"
#include "platform/win/version.h"

namespace {

// Packs the four characters into a FOURCC, first character in the lowest byte, and turns it into a
// subtype GUID. The char[5] parameter accepts only four-character literals, whose fifth element is
// the terminator. Case matters, so "MP4A" and "mp4a" give different subtypes.
constexpr GUID FourCC(const char (&code)[5]) { return FourCCGuid(MAKEFOURCC(code[0], code[1], code[2], code[3])); }

// Builds an internal source row with an empty name at FGMERIT_DO_USE. Each check-bytes string,
// extension and protocol is added as given. The source type is the value AddSourceFilterEx reports
// through pnSourceType when this row loads the file.
template <class T>
CFGFilter* Source(int sourceType, std::initializer_list<const char*> checkBytes,
                  std::initializer_list<const wchar_t*> extensions = {},
                  std::initializer_list<const wchar_t*> protocols = {}) {
  auto* pFGF = new CFGFilterInternal<T>(L"", FGMERIT_DO_USE);
  for (const char* text : checkBytes) pFGF->AddCheckBytes(text);
  for (const wchar_t* text : extensions) pFGF->AddExtension(text);
  for (const wchar_t* text : protocols) pFGF->AddProtocol(text);
  pFGF->SetSourceType(sourceType);
  return pFGF;
}

// A kit family's source row: the class, source-type bit and extensions are the family's.
template <kit::FormatFamily F>
CFGFilter* KitSource(std::initializer_list<const char*> checkBytes) {
  CFGFilter* pFGF = Source<CKitSource<F>>(kit::SourceTypeOf(F), checkBytes);
  // Check bytes come from the caller and the type bit from kit::SourceTypeOf. The family row's
  // extension list may hold null entries, which are skipped.
  for (const wchar_t* extension : kit::FormatFamilyRowOf(F).extensions)
    if (extension) pFGF->AddExtension(extension);
  return pFGF;
}

// A subtype under the three MPEG-2 majors and the row's own major, in that order.
void AddUnderFourMajors(CFGFilter* pFGF, const GUID& ownMajor, const GUID& subtype) {
  pFGF->AddMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, subtype);
  pFGF->AddMediaType(MEDIATYPE_MPEG2_PACK, subtype);
  pFGF->AddMediaType(MEDIATYPE_MPEG2_PES, subtype);
  pFGF->AddMediaType(ownMajor, subtype);
}

DEFINE_GUID_STR(kBlockedOld, "{B38C58A0-1809-11D6-A458-EDAE78F1DF12}");
// Five class ids that the constructor's last step registers at FGMERIT_DO_NOT_USE without any
// condition. kBlockedOld differs: it is blocked only when OldModuleIsBlocked says so.
constexpr GUID kBlocked[] = {
    MakeGuid("{00A95963-3BE5-48C0-AD9F-3356D67EA09D}"), MakeGuid("{48025243-2D39-11CE-875D-00608CB78066}"),
    MakeGuid("{99EC0C72-4D1B-411B-AB1F-D561EE049D94}"), MakeGuid("{9F711C60-0668-11D0-94D4-0000C02BA972}"),
    MakeGuid("{BE2CF8A7-08CE-4A2C-9A25-FD726A999196}")};

const char* const kFfdshowCodes[] = {
    "xvid", "XVID", "xvix", "XVIX", "dx50", "DX50", "xvid", "XVID", "divx", "DIVX", "svq1", "SVQ1", "svq3",
    "SVQ3", "div3", "DIV3", "div4", "DIV4", "div5", "DIV5", "div6", "DIV6", "ap11", "AP41", "col1", "COL1",
    "dvx3", "DVX3", "mpg3", "MPG3", "divx", "DIVX", "mp4s", "MP4S", "mp4v", "MP4V", "m4s2", "M4S2", "3iv2",
    "3IV2", "3ivx", "3IVX", "rmp4", "RMP4", "wv1f", "WV1F", "fmp4", "FMP4", "hdx4", "HDX4", "smp4", "SMP4",
    "mp42", "div2", "MP42", "DIV2", "mp41", "div1", "MP41", "DIV1", "mpg4", "MPG4", "h263", "s263", "H263",
    "S263", "H264", "X264", "DAVC", "avc1", "AVC1", "flv1", "FLV1", "DVSD", "DV25", "DV50", "tscc", "TSCC"};
// The count is pinned here. Each entry becomes one MEDIATYPE_Video pair on the registry decoder
// row, so changing the list means changing this number too. Both letter cases appear because
// FourCC values are case sensitive.
static_assert(sizeof(kFfdshowCodes) / sizeof(kFfdshowCodes[0]) == 78);

// Reads exactly the first four characters through a plain pointer, so every string passed here
// needs at least four. Each literal passed to it in this file has four.
GUID FourCCText(const char* code) { return FourCCGuid(MAKEFOURCC(code[0], code[1], code[2], code[3])); }

// The old module of that class is blocked unless its version is 1.0.3.0 or later.
bool OldModuleIsBlocked() {
  CGraphRegKey key;
  // A missing class key or a missing InprocServer32 default value means there is nothing to block,
  // so the function returns false.
  if (!key.Open(HKEY_CLASSES_ROOT, L"CLSID\\" + ClsidKeyName(kBlockedOld) + L"\\InprocServer32")) return false;
  std::wstring path;
  if (!key.ReadString(L"", &path, 255)) return false;
  return GetFileVersionNumber(WideToUtf8String(path).c_str()) < 0x0001000000030000ull;
}

template <class T>
CFGFilter* Decoder(UINT preferredDecoders, DWORD bit, const std::wstring& name) {
  // One bit of preferredDecoders decides both name and merit. With the bit set, the row keeps its
  // name at FGMERIT_ABOVE_SYSTEM. With DECODER_DTS clear, for example, the row becomes "DTS
  // Decoder (low merit)" at FGMERIT_DO_USE. Several rows test the same bit, such as
  // DECODER_MPEGAUDIO for the MPEG-1 and MPEG-2 audio rows.
  const bool preferred = (preferredDecoders & bit) != 0;
  return new CFGFilterInternal<T>(preferred ? name : name + L" (low merit)",
                                  preferred ? FGMERIT_ABOVE_SYSTEM : FGMERIT_DO_USE);
}

template <class T>
CFGFilter* Splitter(const wchar_t* name, const GUID& kitSubtype) {
  // Every splitter row made here sits at FGMERIT_ABOVE_SYSTEM and lists two pairs under
  // MEDIATYPE_Stream: the kit's own subtype, and one with a GUID_NULL subtype.
  auto* pFGF = new CFGFilterInternal<T>(name, FGMERIT_ABOVE_SYSTEM);
  pFGF->AddMediaType(MEDIATYPE_Stream, kitSubtype);
  pFGF->AddMediaType(MEDIATYPE_Stream, GUID_NULL);
  return pFGF;
}

}  // namespace

// Fills the tables in a fixed order. Source rows come first, then the converter, splitters, the
// MPEG-1 video decoder, the internal decoders, the text sink, the external video decoder and
// finally the blocked classes. enabledSplitters gates only splitter rows; every source row is
// added whatever its bits hold.
CFGManagerCustom::CFGManagerCustom(const char* pName, IUnknown* pUnk, UINT enabledSplitters, UINT preferredDecoders)
    : CFGManager(pName, pUnk) {
  // Sources.
  AddSourceRow(Source<CShoutcastSource>(SOURCE_TYPE_SHOUTCAST, {}, {}, {L"http"}));
  // Check-bytes strings follow the registry's offset,length,mask,value layout. The two strings
  // here are alternatives: CollectSourceCandidates needs only one of a row's strings to match to
  // put the row in group 1.
  AddSourceRow(KitSource<kit::FormatFamily::Avi>({"0,4,,52494646,8,4,,41564920", "0,4,,52494646,8,4,,41564958"}));
  AddSourceRow(
      KitSource<kit::FormatFamily::Mp4>({"4,4,,66747970", "4,4,,6d6f6f76", "4,4,,6d646174", "4,4,,736b6970",
                                         "4,12,ffffffff00000000ffffffff,77696465027fe3706d646174", "3,3,,000001"}));
  AddSourceRow(KitSource<kit::FormatFamily::Flv>({"0,4,,464C5601"}));
  AddSourceRow(KitSource<kit::FormatFamily::Matroska>({"0,4,,1A45DFA3"}));
  AddSourceRow(KitSource<kit::FormatFamily::RealMedia>({"0,4,,2E524D46"}));
  AddSourceRow(Source<CDSMSourceFilter>(SOURCE_TYPE_DSM, {"0,4,,44534D53"}));
  AddSourceRow(KitSource<kit::FormatFamily::Flic>({"4,2,,11AF", "4,2,,12AF"}));
  AddSourceRow(Source<CVTSReader>(SOURCE_TYPE_VTS, {"0,12,,445644564944454F2D565453"}));
  AddSourceRow(Source<CD2VSource>(SOURCE_TYPE_D2V, {"0,18,,4456443241564950726F6A65637446696C65"}, {L".d2v"}));
  AddSourceRow(KitSource<kit::FormatFamily::RoQ>({"0,8,,8410FFFFFFFF1E00"}));
  AddSourceRow(KitSource<kit::FormatFamily::Ogg>({"0,4,,4F676753"}));
  AddSourceRow(KitSource<kit::FormatFamily::Nut>({"0,8,,F9526A624E55544D"}));
  AddSourceRow(KitSource<kit::FormatFamily::Dirac>({"0,8,,4B572D4449524143"}));
  // Some strings chain several tests, all of which must match. For example, the third string holds
  // three one-byte tests at offsets 0, 188 and 376.
  AddSourceRow(KitSource<kit::FormatFamily::Mpeg>(
      {"0,16,FFFFFFFFF100010001800001FFFFFFFF,000001BA2100010001800001000001BB", "0,5,FFFFFFFFC0,000001BA40",
       "0,1,,47,188,1,,47,376,1,,47", "4,1,,47,196,1,,47,388,1,,47", "0,4,,54467263,1660,1,,47",
       "0,8,fffffc00ffe00000,4156000055000000"}));
  AddSourceRow(KitSource<kit::FormatFamily::DtsAc3>({"0,4,,7FFE8001", "0,2,,0B77", "0,2,,770B"}));
  AddSourceRow(KitSource<kit::FormatFamily::Mpa>({"0,2,FFE0,FFE0", "0,10,FFFFFF00000080808080,49443300000000000000"}));
  // The system's WM ASF Reader, with the merit it is registered with (when it is).
  auto* pAsf = new CFGFilterRegistry(CLSID_WMAsfReader, FGMERIT_DO_USE);
  // A registry row can carry check bytes and a source type just like an internal row. Group 1
  // matching and pnSourceType therefore treat it the same way.
  pAsf->AddCheckBytes("0,4,,3026B275");
  pAsf->AddCheckBytes("0,4,,D129E2D6");
  pAsf->SetSourceType(SOURCE_TYPE_WMASF);
  AddSourceRow(pAsf);

  // Transforms: converter and splitters.
  CFGFilter* pFGF = new CFGFilterInternal<CAVI2AC3Filter>(L"AVI<->AC3/DTS", 0x0000006800000001ull);
  // The converter takes the two plain audio format tags that the AC3 and DTS decoder rows below
  // also list, one tag each.
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x2000));
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x2001));
  AddTransformRow(pFGF);
  // The Matroska and RealMedia splitters are added whatever enabledSplitters holds. Each later
  // splitter needs its SOURCE_TYPE bit set in enabledSplitters.
  AddTransformRow(Splitter<CMatroskaSplitterFilter>(L"Matroska Splitter", MEDIASUBTYPE_MatroskaStream));
  AddTransformRow(Splitter<CRealMediaSplitterFilter>(L"RealMedia Splitter", MEDIASUBTYPE_RealMediaStream));
  if (enabledSplitters & SOURCE_TYPE_ROQ)
    AddTransformRow(Splitter<CRoQSplitterFilter>(L"RoQ Splitter", MEDIASUBTYPE_RoQStream));
  if (enabledSplitters & SOURCE_TYPE_OGG)
    AddTransformRow(Splitter<COggSplitterFilter>(L"Ogg Splitter", MEDIASUBTYPE_OggStream));
  if (enabledSplitters & SOURCE_TYPE_NUT)
    AddTransformRow(Splitter<CNutSplitterFilter>(L"Nut Splitter", MEDIASUBTYPE_NutStream));
  if (enabledSplitters & SOURCE_TYPE_MPEG) {
    // Built by hand rather than with Splitter, because this row lists four stream subtypes plus
    // GUID_NULL, while Splitter takes only one kit subtype.
    pFGF = new CFGFilterInternal<CMpegSplitterFilter>(L"Mpeg Splitter", FGMERIT_ABOVE_SYSTEM);
    pFGF->AddMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System);
    pFGF->AddMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM);
    pFGF->AddMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);
    pFGF->AddMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MpegStream);
    pFGF->AddMediaType(MEDIATYPE_Stream, GUID_NULL);
    AddTransformRow(pFGF);
  }
  if (enabledSplitters & SOURCE_TYPE_DIRAC)
    AddTransformRow(Splitter<CDiracSplitterFilter>(L"Dirac Splitter", MEDIASUBTYPE_DiracStream));
  if (enabledSplitters & SOURCE_TYPE_MPA)
    AddTransformRow(Splitter<CMpaSplitterFilter>(L"Mpa Splitter", MEDIASUBTYPE_MPEG1Audio));
  if (enabledSplitters & SOURCE_TYPE_DSM)
    AddTransformRow(Splitter<CDSMSplitterFilter>(L"DSM Splitter", MEDIASUBTYPE_DSMContainer));
  if (enabledSplitters & SOURCE_TYPE_MP4)
    AddTransformRow(Splitter<CMP4SplitterFilter>(L"MP4 Splitter", MEDIASUBTYPE_MP4Stream));
  if (enabledSplitters & SOURCE_TYPE_FLV)
    AddTransformRow(Splitter<CFLVSplitterFilter>(L"FLV Splitter", MEDIASUBTYPE_FLVStream));

  // The system's MPEG-1 video decoder, above every registered one.
  pFGF = new CFGFilterRegistry(CLSID_CMpegVideoCodec, FGMERIT_ABOVE_SYSTEM);
  pFGF->AddMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Packet);
  pFGF->AddMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload);
  AddTransformRow(pFGF);

  // Decoders.
  const UINT pd = preferredDecoders;
  pFGF = Decoder<CMpeg2DecFilter>(pd, DECODER_MPEG2VIDEO, L"MPEG-2 Video Decoder");
  // MPEG-2 video is accepted under the DVD, pack and PES majors as well as MEDIATYPE_Video, four
  // pairs in all.
  AddUnderFourMajors(pFGF, MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
  AddTransformRow(pFGF);
  // CMpaDecFilter serves eight rows here. Each row is a separate table entry with its own name,
  // types and merit, even where two rows test the same bit.
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_MPEGAUDIO, L"MPEG-1 Audio Decoder");
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x55));
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x50));
  pFGF->AddMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Payload);
  pFGF->AddMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Packet);
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_MPEGAUDIO, L"MPEG-2 Audio Decoder");
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO);
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_LPCM, L"LPCM Audio Decoder");
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO);
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_AC3, L"AC3 Audio Decoder");
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
  // After its four MPEG-2 pairs, the AC3 row adds one plain audio format tag. The DTS row below
  // does the same with the neighbouring tag.
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x2000));
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_DTS, L"DTS Decoder");
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, MEDIASUBTYPE_DTS);
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCCGuid(0x2001));
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_AAC, L"AAC Decoder");
  // Three subtypes, each under four majors, give this row twelve pairs. Both spellings of the
  // four-character code are listed because FourCC keeps case.
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, FourCCGuid(0xFF));
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, FourCC("MP4A"));
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, FourCC("mp4a"));
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_PS2AUDIO, L"PS2 Audio Decoder");
  AddUnderFourMajors(pFGF, MEDIATYPE_Audio, FourCCGuid(0xF521));
  AddTransformRow(pFGF);
  // RealVideo and RoQ video share DECODER_REALVIDEO_ROQVIDEO, and RealAudio and RoQ audio share
  // DECODER_REALAUDIO_ROQAUDIO. Each pair of rows therefore moves between merits together.
  pFGF = Decoder<CRealVideoDecoder>(pd, DECODER_REALVIDEO_ROQVIDEO, L"RealVideo Decoder");
  // Each code goes through FourCCText, which reads four characters, so these lists hold only
  // four-character strings.
  for (const char* code : {"RV10", "RV20", "RV30", "RV40"}) pFGF->AddMediaType(MEDIATYPE_Video, FourCCText(code));
  AddTransformRow(pFGF);
  pFGF = Decoder<CRealAudioDecoder>(pd, DECODER_REALAUDIO_ROQAUDIO, L"RealAudio Decoder");
  for (const char* code : {"14_4", "28_8", "ATRC", "COOK", "DNET", "SIPR", "RAAC"})
    pFGF->AddMediaType(MEDIATYPE_Audio, FourCCText(code));
  AddTransformRow(pFGF);
  pFGF = Decoder<CMpaDecFilter>(pd, DECODER_VORBIS, L"Vorbis Audio Decoder");
  pFGF->AddMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2);
  AddTransformRow(pFGF);
  pFGF = Decoder<CRoQVideoDecoder>(pd, DECODER_REALVIDEO_ROQVIDEO, L"RoQ Video Decoder");
  pFGF->AddMediaType(MEDIATYPE_Video, FourCC("RoQV"));
  AddTransformRow(pFGF);
  pFGF = Decoder<CRoQAudioDecoder>(pd, DECODER_REALAUDIO_ROQAUDIO, L"RoQ Audio Decoder");
  pFGF->AddMediaType(MEDIATYPE_Audio, FourCC("RoQA"));
  AddTransformRow(pFGF);
  pFGF = Decoder<CDiracVideoDecoder>(pd, DECODER_DIRAC, L"Dirac Video Decoder");
  pFGF->AddMediaType(MEDIATYPE_Video, FourCC("vcrd"));
  AddTransformRow(pFGF);

  // Sink for text and subtitles.
  pFGF = new CFGFilterInternal<CNullTextRenderer>(L"NullTextRenderer", FGMERIT_DO_USE);
  pFGF->AddMediaType(MEDIATYPE_Text, GUID_NULL);
  pFGF->AddMediaType(MEDIATYPE_ScriptCommand, GUID_NULL);
  pFGF->AddMediaType(MEDIATYPE_Subtitle, GUID_NULL);
  pFGF->AddMediaType(MEDIATYPE_Text, GUID_NULL);
  pFGF->AddMediaType(GUID_NULL, MEDIASUBTYPE_DVD_SUBPICTURE);
  pFGF->AddMediaType(GUID_NULL, MEDIASUBTYPE_UTF8Subtitle);
  pFGF->AddMediaType(GUID_NULL, MEDIASUBTYPE_BitmapSubtitle);
  AddTransformRow(pFGF);

  // The outside video decoder, above every registered one.
  pFGF = new CFGFilterRegistry(CLSID_FfdshowVideoDecoder, FGMERIT_ABOVE_SYSTEM);
  // One MEDIATYPE_Video pair per entry of kFfdshowCodes, 78 AddMediaType calls in all.
  for (const char* code : kFfdshowCodes) pFGF->AddMediaType(MEDIATYPE_Video, FourCCText(code));
  AddTransformRow(pFGF);

  // Blocked filters: never tried.
  for (const GUID& clsid : kBlocked) AddTransformRow(new CFGFilterRegistry(clsid, FGMERIT_DO_NOT_USE));
  // Reads the registry and the module's file version while the manager is being built. A module
  // replaced later is judged again only when a new manager is constructed.
  if (OldModuleIsBlocked()) AddTransformRow(new CFGFilterRegistry(kBlockedOld, FGMERIT_DO_NOT_USE));
}

HRESULT CFGManagerCustom::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  // The lock is held across the base AddFilter and the property write, so other callers taking the
  // same lock see both as one step.
  CAutoLock cAutoLock(this);
  HRESULT hr = CFGManager::AddFilter(pFilter, pName);
  if (FAILED(hr)) return hr;
  // The filter's class is checked only after the base class accepted it. A failed add returns its
  // HRESULT untouched, and the filter is never asked for the property.
  if (graphutil::FilterClsid(pFilter) == CLSID_DMOWrapperFilter) {
    if (CComQIPtr<IPropertyBag> pPB = pFilter) {
      VARIANT var;
      VariantInit(&var);
      var.vt = VT_BOOL;
      var.boolVal = VARIANT_TRUE;
      pPB->Write(L"_HIRESOUTPUT", &var);  // a wrapped object without the property is fine
      // VariantClear pairs with VariantInit; for VT_BOOL there is nothing to free, and var is left
      // empty.
      VariantClear(&var);
    }
  }
  // The base AddFilter result is returned whatever the property write did.
  return hr;
}

// ---- the preview's graph manager ----

namespace {

// Raises merit to the registered merit of every renderer the enumerator names.
void RaiseToRegisteredMerits(IEnumMoniker* pEM, ULONGLONG& merit) {
  // At most 10000 monikers are read. A null enumerator skips the loop. The first Next that does
  // not return S_OK, or returns no moniker, ends it. merit only ever rises.
  for (int i = 0; pEM && i < 10000; ++i) {
    IMoniker* pMoniker = nullptr;
    ULONG fetched = 0;
    if (pEM->Next(1, &pMoniker, &fetched) != S_OK || !pMoniker) break;
    // The registry row is built from the moniker before the moniker is released. Its merit is then
    // compared against the running maximum.
    CFGFilterRegistry registered(pMoniker, FGMERIT_DO_USE);
    pMoniker->Release();
    if (registered.GetMerit() > merit) merit = registered.GetMerit();
  }
}

void RaiseToRenderers(IFilterMapper2* pFM, const GUID& major, ULONGLONG& merit) {
  const GUID types[] = {major, GUID_NULL};
  CComPtr<IEnumMoniker> pEM;
  // Asks the mapper for filters above MERIT_DO_NOT_USE that have an input pin accepting the given
  // major with any subtype and that render it, with no output pin required. A failed call leaves
  // merit unchanged.
  if (SUCCEEDED(pFM->EnumMatchingFilters(&pEM, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, types, nullptr, nullptr, TRUE,
                                         FALSE, 0, nullptr, nullptr, nullptr)))
    RaiseToRegisteredMerits(pEM, merit);
}

}  // namespace

CFGManagerPlayer::CFGManagerPlayer(const char* pName, IUnknown* pUnk, UINT enabledSplitters, UINT preferredDecoders,
                                   HWND hWnd)
    : CFGManagerCustom(pName, pUnk, enabledSplitters, preferredDecoders),
      m_hWnd(hWnd),
      m_vrmerit(static_cast<ULONGLONG>(MERIT_PREFERRED) << 16),
      m_armerit(static_cast<ULONGLONG>(MERIT_PREFERRED) << 16) {
  // Without a mapper, neither merit is raised and neither gets the 0x100 step, so both stay at the
  // start value.
  if (IFilterMapper2* pFM = GetMapper()) {
    RaiseToRenderers(pFM, MEDIATYPE_Video, m_vrmerit);
    // Adding 0x100 puts the video row above the highest merit found. Example: if the top video
    // renderer reads (MERIT_PREFERRED << 16) + 5, m_vrmerit ends at that value plus 0x100.
    m_vrmerit += 0x100;
    RaiseToRenderers(pFM, MEDIATYPE_Audio, m_armerit);
    CComPtr<ICreateDevEnum> pCDE;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&pCDE)))) {
      CComPtr<IEnumMoniker> pEM;
      // Audio also counts every device in the audio renderer category, enumerated through the
      // system device enumerator rather than the mapper. A failed create, or S_FALSE for an empty
      // category, leaves the merit as it was.
      if (pCDE->CreateClassEnumerator(CLSID_AudioRendererCategory, &pEM, 0) == S_OK)
        RaiseToRegisteredMerits(pEM, m_armerit);
    }
    // The audio merit gets the same 0x100 step, but no row is added for it here;
    // GetAudioRendererMerit only reports it.
    m_armerit += 0x100;
  }
  // This constructor adds one row of its own, the video renderer, after all of the base
  // constructor's rows.
  AddTransformRow(new CFGFilterRegistry(CLSID_VideoRenderer, m_vrmerit));
}

HRESULT CFGManagerPlayer::ConnectDirect(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt) {
  CAutoLock cAutoLock(this);
  // The duration test applies only when the output pin's owner is the MPEG-2 demultiplexer. Every
  // other pin goes straight to the base ConnectDirect.
  if (graphutil::FilterClsid(graphutil::PinOwner(pPinOut)) == CLSID_MPEG2Demultiplexer) {
    CComQIPtr<IMediaSeeking> pMS = pPinOut;
    LONGLONG duration = 0;
    // Each of these refuses the connection with E_FAIL before the base class is called: a pin
    // without IMediaSeeking, a failed GetDuration, or a zero or negative duration.
    if (!pMS || FAILED(pMS->GetDuration(&duration)) || duration <= 0) return E_FAIL;
  }
  return CFGManagerCustom::ConnectDirect(pPinOut, pPinIn, pmt);
}
