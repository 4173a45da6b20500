// Small helpers over filters, pins and media types that the graph code and the program's
// filters call, plus text helpers for stream names.
#pragma once

#include <string>
#include <vector>

#include "platform/atl/cstring.h"
#include "platform/dshow/strmif.h"
#include "platform/win/text.h"

// The filter that owns a pin, without a reference; nullptr for a null pin or a pin without one.
IBaseFilter* PinOwnerFilter(IPin* pin);
// The first filter of the graph whose class id is clsid, with a reference; nullptr when none.
IBaseFilter* FindFilterByClassId(IFilterGraph* graph, REFCLSID clsid);
// The first pin of the filter in that direction, connected or not, without a reference.
IPin* FirstPinOfDirection(IBaseFilter* filter, PIN_DIRECTION direction);
// Counts the filter's pins; each optional out-parameter receives one of the counts. Returns the
// total.
int CountFilterPins(IBaseFilter* filter, int* inputs = nullptr, int* outputs = nullptr, int* connectedInputs = nullptr,
                    int* connectedOutputs = nullptr);
// The name the filter reports through QueryFilterInfo; empty when it reports none.
CStringW FilterDisplayName(IBaseFilter* filter);
// The (major type, subtype) pairs of the pin's types in its enumeration order, each pair once,
// flattened as major, subtype, major, subtype... (the form the mapper's type lists take).
std::vector<GUID> CollectPinMediaTypes(IPin* pin);
// Copies the bitmap header out of a video format block (FORMAT_VideoInfo, FORMAT_VideoInfo2,
// FORMAT_MPEGVideo, FORMAT_MPEG2Video); false and an all-zero header when there is none.
bool MediaTypeBitmapHeader(const AM_MEDIA_TYPE* mt, BITMAPINFOHEADER* header);
// Width and (positive) height of a video type's picture; false when the type has none.
bool MediaTypePictureSize(const AM_MEDIA_TYPE* mt, int* width, int* height);
// The 64-bit file version of a module (major, minor, build, revision from high to low 16 bits);
// 0 when the module has no version information.
ULONGLONG ModuleFileVersion(LPCWSTR path);
ULONGLONG ModuleFileVersion(const char* path);
// The English name of the ISO 639 language whose code is the text's first three characters
// (lower-cased; two-letter codes too); empty when the code is unknown.
CString LanguageNameFromCode(const char* code);
