// What a seeking face that positions in media time only answers to the time-format questions; shared
// by the tests of the graph, the source streams, the kit's splitters and the muxer.
#pragma once

#include <gtest/gtest.h>

#include "platform/dshow/strmif.h"
#include "platform/dshow/uuids.h"

// Media time is supported, preferred and in use; every other format is unsupported and refused.
inline void ExpectMediaTimeQuestions(IMediaSeeking* s) {
  ASSERT_TRUE(s);
  const struct {
    const GUID* format;
    HRESULT supported, set;
  } rows[] = {
      {&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK},      {&TIME_FORMAT_FRAME, S_FALSE, E_INVALIDARG},
      {&TIME_FORMAT_BYTE, S_FALSE, E_INVALIDARG}, {&TIME_FORMAT_SAMPLE, S_FALSE, E_INVALIDARG},
      {&TIME_FORMAT_NONE, S_FALSE, E_INVALIDARG},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(s->IsFormatSupported(row.format), row.supported);
    EXPECT_EQ(s->SetTimeFormat(row.format), row.set);
    EXPECT_EQ(s->IsUsingTimeFormat(row.format), row.supported);  // a refused set changed nothing
  }
  for (HRESULT (IMediaSeeking::*get)(GUID*) : {&IMediaSeeking::QueryPreferredFormat, &IMediaSeeking::GetTimeFormat}) {
    GUID format = TIME_FORMAT_FRAME;
    EXPECT_EQ((s->*get)(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    EXPECT_EQ((s->*get)(nullptr), E_POINTER);
  }
  EXPECT_EQ(s->IsFormatSupported(nullptr), E_POINTER);
  EXPECT_EQ(s->IsUsingTimeFormat(nullptr), E_POINTER);
}

// The above, a NULL format refused as a bad pointer, and conversion from media time to media time
// (a NULL format standing for the one in use).
inline void ExpectMediaTimeOnly(IMediaSeeking* s) {
  ExpectMediaTimeQuestions(s);
  EXPECT_EQ(s->SetTimeFormat(nullptr), E_POINTER);
  LONGLONG target = -1;
  EXPECT_EQ(s->ConvertTimeFormat(&target, nullptr, 1234, nullptr), S_OK);
  EXPECT_EQ(target, 1234);
  EXPECT_EQ(s->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 5678, &TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(target, 5678);
  target = -1;
  EXPECT_EQ(s->ConvertTimeFormat(&target, &TIME_FORMAT_FRAME, 10, nullptr), E_INVALIDARG);
  EXPECT_EQ(s->ConvertTimeFormat(&target, nullptr, 10, &TIME_FORMAT_BYTE), E_INVALIDARG);
  EXPECT_EQ(target, -1);
  EXPECT_EQ(s->ConvertTimeFormat(nullptr, nullptr, 10, nullptr), E_POINTER);
}
