// Planning of a split run: how many clips, how long, where each starts and stops, what the output
// files are called, and at what size and video bit rate they are written. Plain functions over
// the main dialog's settings and the input's record, so the dialog and the command-line driver
// plan alike.
#pragma once

#include "engine/planning/MovieInfo.h"
#include "engine/planning/SplitTypes.h"
#include "platform/atl/cstring.h"

// One request of the graph path, read by CGraphSplitter::Split.
struct SPLIT_SETTINGS {
  int nSplitMode;         // SPLIT_BY_COUNT, SPLIT_BY_DURATION or SPLIT_BY_SELECTION
  CString strOutputPath;  // base name + extension, or base name + "_clip" + extension
  float fClipLength;      // seconds
  float fClipStart;       // seconds
  float fClipStop;        // seconds
  CMovieInfo* pMovie;     // the loaded input's record; owned by the caller
  int nWidth;             // output frame size
  int nHeight;
  int nResizeMode;  // RESIZE_STRETCH, RESIZE_NONE or RESIZE_KEEP_RATIO
  // The video bit rate scaled to the output size. Kept here, not in the record, so that the
  // record goes on describing the input and every run starts from the probed rate.
  int nVideoBitRate;
  // Files of a count or duration run; the last one runs to the end of the input.
  int nClipCount;
};

// One clip of the timeline path.
struct TIMELINE_CLIP {
  CString strMediaPath;
  bool bHasAudio;
  double dDefaultFrameRate;
  double dMediaStart;
  double dMediaStop;
  double dTimelineStart;
  double dTimelineStop;
  FILE_SNAPSHOT file;  // what strMediaPath must still be when the clip reads it (invalid: unchecked)
};

// The ranges of the dialog's fields, which a plan holds its settings to; the command line checks
// its values against the same ones.
inline constexpr int kMinClips = 2;
inline constexpr int kMaxClips = 100;
inline constexpr int kMinClipSeconds = 1;
inline constexpr int kMaxClipSeconds = 99999;
inline constexpr int kMinFrameSide = 20;
inline constexpr int kMaxFrameSide = 3200;
inline constexpr double kMaxSelectionTime = 999999.99;

// The main dialog's settings that a plan reads.
struct SPLIT_OPTIONS {
  CString strInputPath;
  CString strOutputFolder;  // ends in a path separator
  int nClips = 2;           // SPLIT_BY_COUNT
  int nSeconds = 5;         // SPLIT_BY_DURATION
  int nWidth = 0;           // used unless the resize mode is RESIZE_NONE
  int nHeight = 0;
  int nSplitMode = SPLIT_BY_COUNT;
  int nResizeMode = RESIZE_NONE;
  double dSelectionStart = 0;  // SPLIT_BY_SELECTION, seconds
  double dSelectionStop = 0;
};

// Clip count and length of a run; for a selection, its bounds as planned (clamped to the input).
struct CLIP_PLAN {
  int nClipCount = 0;
  float fClipLength = 0;
  double dSelectionStart = 0;
  double dSelectionStop = 0;
};

enum SPLIT_PLAN_RESULT {
  SPLIT_PLAN_OK = 0,
  SPLIT_PLAN_BAD_SETTING,          // a field outside the dialog's ranges
  SPLIT_PLAN_UNKNOWN_DURATION,     // count and duration modes need the input's length
  SPLIT_PLAN_SELECTION_TOO_SHORT,  // under 2 seconds
  SPLIT_PLAN_SELECTION_OUTSIDE,    // starts at or after the end of the input, or before 0
  SPLIT_PLAN_CLIPS_TOO_SHORT,      // clips too short to hold a picture each
  SPLIT_PLAN_LENGTH_DAMAGED,       // count and duration modes: a length no real file has
  SPLIT_PLAN_TOO_MANY_CLIPS,       // a duration split into more clips than any run makes
};

// English sentence for a result that is not SPLIT_PLAN_OK.
const char* SplitPlanErrorText(int nResult);

// The dialog's ranges: clips 2..100, seconds 1..99999, selection 0..999999.99, and the size
// fields 20..3200 when a resize mode uses them.
int CheckSplitOptions(const SPLIT_OPTIONS& options);

// SPLIT_PLAN_LENGTH_DAMAGED for a length over 24 days (a damaged header: the muxer's millisecond
// times end there), else SPLIT_PLAN_OK. The window refuses such an input when it loads it.
int CheckInputLength(float fDuration);

// Clip count and length for the record's duration fDuration. Count and duration modes refuse a
// length over 24 days (the muxer's millisecond times end there) and duration mode a plan of more
// than 100000 clips.
int PlanClips(const SPLIT_OPTIONS& options, float fDuration, CLIP_PLAN* pPlan);

// Refuses clips shorter than two pictures of the output video (fFrameRate: the input's rate, which
// the output follows within 8 to 30 pictures per second). A clip is cut at the first packet that
// crosses its end, so a picture can spill into the neighbouring clip: with less than two picture
// lengths per clip, some clips would hold no picture at all.
int CheckClipLength(const CLIP_PLAN& plan, int nSplitMode, float fFrameRate);
// Start and stop of clip nIndex (1 .. clip count) in seconds. Clips follow each other at the clip
// length; the last one ends at the end of the input, so no tail is lost and no clip is empty.
void GetClipTimes(const CLIP_PLAN& plan, int nSplitMode, float fDuration, int nIndex, float* pfStart, float* pfStop);

// Base name (output folder + the input's file name without extension) and extension (with its
// '.', empty when the file name has none). The file name follows the last '/'.
void SplitBaseName(const CString& strInputPath, const CString& strOutputFolder, CString* pstrBase, CString* pstrExt);

// Graph path: base + "_clip" + ext for a selection, else base + ext (the muxer numbers the files).
CString GraphOutputPath(const CString& strBase, const CString& strExt, int nSplitMode);
// Timeline path: base + "_clip" + ext for a selection, else base + "_<index>" + ext.
CString TimelineOutputPath(const CString& strBase, const CString& strExt, int nSplitMode, int nClipIndex);

// Output size and video bit rate of the graph path. The record is only read.
void PlanOutputSize(const CMovieInfo& movie, int nResizeMode, int nWidthField, int nHeightField, int* pnWidth,
                    int* pnHeight, int* pnVideoBitRate);

// Everything of a graph-path request: clip plan, clip times of the run, output path, size and bit
// rate. pMovie stays owned by the caller and is not changed.
int PlanGraphSplit(const SPLIT_OPTIONS& options, CMovieInfo* pMovie, SPLIT_SETTINGS* pSettings);

// The timeline request of one clip.
TIMELINE_CLIP MakeTimelineClip(const CMovieInfo& movie, float fClipStart, float fClipStop);
