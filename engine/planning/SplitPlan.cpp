#include "engine/planning/SplitPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/planning/OutputFrameRate.h"
#include "engine/shared/ClipNames.h"

namespace {

constexpr double kMinSelectionSeconds = 2.0;
// The muxer counts clip times in 32-bit milliseconds, a little over 24 days. An input that claims
// to last longer has a damaged header: no real file to split is that long.
constexpr double kMaxInputSeconds = INT_MAX / 1000.0;
// A duration split makes one file per clip; beyond this many the plan is a mistake (or a damaged
// length), not a request.
constexpr int kMaxClipCount = 100000;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

const char* SplitPlanErrorText(int nResult) {
  switch (nResult) {
    case SPLIT_PLAN_OK:
      return "";
    case SPLIT_PLAN_BAD_SETTING:
      return "The split settings are out of range: clips 2 to 100, seconds 1 to 99999, width and height 20 to "
             "3200, selection 0 to 999999.99 seconds.";
    case SPLIT_PLAN_UNKNOWN_DURATION:
      return "The length of the input is unknown, so it cannot be split by count or by duration.";
    case SPLIT_PLAN_SELECTION_TOO_SHORT:
      return "The selection must be at least 2 seconds long.";
    case SPLIT_PLAN_SELECTION_OUTSIDE:
      return "The selection lies outside the input.";
    case SPLIT_PLAN_CLIPS_TOO_SHORT:
      return "The clips would be too short to hold a picture each: ask for fewer or longer clips.";
    case SPLIT_PLAN_LENGTH_DAMAGED:
      return "The input claims to last more than 24 days, which no file to split can: its header is probably "
             "damaged, so it cannot be split by count or by duration.";
    case SPLIT_PLAN_TOO_MANY_CLIPS:
      return "The split would make more than 100000 clips: ask for longer clips.";
    default:
      return "The split could not be planned.";
  }
}

int CheckSplitOptions(const SPLIT_OPTIONS& options) {
  switch (options.nSplitMode) {
    case SPLIT_BY_COUNT:
      if (!InRange(options.nClips, kMinClips, kMaxClips)) return SPLIT_PLAN_BAD_SETTING;
      break;
    case SPLIT_BY_DURATION:
      if (!InRange(options.nSeconds, kMinClipSeconds, kMaxClipSeconds)) return SPLIT_PLAN_BAD_SETTING;
      break;
    case SPLIT_BY_SELECTION:
      if (!(options.dSelectionStart >= 0 && options.dSelectionStart <= kMaxSelectionTime) ||
          !(options.dSelectionStop >= 0 && options.dSelectionStop <= kMaxSelectionTime))
        return SPLIT_PLAN_BAD_SETTING;
      break;
    default:
      return SPLIT_PLAN_BAD_SETTING;
  }
  switch (options.nResizeMode) {
    case RESIZE_NONE:
      break;
    case RESIZE_STRETCH:
    case RESIZE_KEEP_RATIO:
      if (!InRange(options.nWidth, kMinFrameSide, kMaxFrameSide) ||
          !InRange(options.nHeight, kMinFrameSide, kMaxFrameSide))
        return SPLIT_PLAN_BAD_SETTING;
      break;
    default:
      return SPLIT_PLAN_BAD_SETTING;
  }
  return SPLIT_PLAN_OK;
}

int CheckInputLength(float fDuration) {
  return fDuration > kMaxInputSeconds ? SPLIT_PLAN_LENGTH_DAMAGED : SPLIT_PLAN_OK;
}

int PlanClips(const SPLIT_OPTIONS& options, float fDuration, CLIP_PLAN* pPlan) {
  *pPlan = CLIP_PLAN();
  int result = CheckSplitOptions(options);
  if (result != SPLIT_PLAN_OK) return result;
  const bool knownLength = fDuration > 0 && std::isfinite(fDuration);

  if (options.nSplitMode == SPLIT_BY_SELECTION) {
    double start = options.dSelectionStart, stop = options.dSelectionStop;
    if (stop - start < kMinSelectionSeconds) return SPLIT_PLAN_SELECTION_TOO_SHORT;
    // A selection typed past the end would cut nothing and still look like success: it ends at
    // the end of the input, and one that starts there is refused.
    if (knownLength) {
      if (start >= fDuration) return SPLIT_PLAN_SELECTION_OUTSIDE;
      stop = std::min<double>(stop, fDuration);
      if (stop - start < kMinSelectionSeconds) return SPLIT_PLAN_SELECTION_TOO_SHORT;
    }
    pPlan->nClipCount = 1;
    pPlan->fClipLength = static_cast<float>(stop - start);
    pPlan->dSelectionStart = start;
    pPlan->dSelectionStop = stop;
    return SPLIT_PLAN_OK;
  }

  if (!knownLength) return SPLIT_PLAN_UNKNOWN_DURATION;
  if (CheckInputLength(fDuration) != SPLIT_PLAN_OK) return SPLIT_PLAN_LENGTH_DAMAGED;
  if (options.nSplitMode == SPLIT_BY_COUNT) {
    pPlan->nClipCount = options.nClips;
    pPlan->fClipLength = fDuration / static_cast<float>(options.nClips);
  } else {
    const int n = options.nSeconds;
    pPlan->fClipLength = static_cast<float>(n);
    // A remainder of 2 whole seconds or more is a clip of its own; a shorter one joins the last
    // clip. An input shorter than one clip is one clip.
    int count = static_cast<int>(fDuration / static_cast<float>(n));
    if (static_cast<int>(fDuration) % n > 1) ++count;
    if (count > kMaxClipCount) {
      *pPlan = CLIP_PLAN();
      return SPLIT_PLAN_TOO_MANY_CLIPS;
    }
    pPlan->nClipCount = std::max(count, 1);
  }
  return SPLIT_PLAN_OK;
}

void GetClipTimes(const CLIP_PLAN& plan, int nSplitMode, float fDuration, int nIndex, float* pfStart, float* pfStop) {
  if (nSplitMode == SPLIT_BY_SELECTION) {
    *pfStart = static_cast<float>(plan.dSelectionStart);
    *pfStop = static_cast<float>(plan.dSelectionStop);
    return;
  }
  // Times from the index, not by adding lengths up, so rounding does not creep from clip to clip.
  const int index = std::clamp(nIndex, 1, std::max(plan.nClipCount, 1));
  *pfStart = static_cast<float>(static_cast<double>(plan.fClipLength) * (index - 1));
  *pfStop = index >= plan.nClipCount ? fDuration : static_cast<float>(static_cast<double>(plan.fClipLength) * index);
}

void SplitBaseName(const CString& strInputPath, const CString& strOutputFolder, CString* pstrBase, CString* pstrExt) {
  // Only '/' separates folders here: a backslash is part of the file name.
  CString name = strInputPath.Mid(strInputPath.ReverseFind('/') + 1);
  pstrExt->Empty();
  int dot = name.ReverseFind('.');
  if (dot >= 0) {
    *pstrExt = name.Mid(dot);
    name = name.Left(dot);
  }
  *pstrBase = strOutputFolder + name;
}

CString GraphOutputPath(const CString& strBase, const CString& strExt, int nSplitMode) {
  // Names are joined, never formatted, so a '%' in a file name stays a '%'.
  return nSplitMode == SPLIT_BY_SELECTION ? strBase + "_clip" + strExt : strBase + strExt;
}

CString TimelineOutputPath(const CString& strBase, const CString& strExt, int nSplitMode, int nClipIndex) {
  if (nSplitMode == SPLIT_BY_SELECTION) return strBase + "_clip" + strExt;
  return NumberedOutputName(strBase + strExt, nClipIndex);
}

void PlanOutputSize(const CMovieInfo& movie, int nResizeMode, int nWidthField, int nHeightField, int* pnWidth,
                    int* pnHeight, int* pnVideoBitRate) {
  *pnVideoBitRate = movie.m_nVideoBitRate;
  if (nResizeMode == RESIZE_NONE) {
    *pnWidth = movie.m_nWidth;
    *pnHeight = movie.m_nHeight;
    return;
  }
  int w = nWidthField / 4 * 4;
  int h = nHeightField / 4 * 4;
  if (w < 20) w = movie.m_nWidth;
  if (h < 20) h = movie.m_nHeight;
  *pnWidth = w;
  *pnHeight = h;
  // A record without a picture size keeps the probed rate instead of dividing by zero.
  if (movie.m_nWidth > 0 && movie.m_nHeight > 0 && movie.m_nVideoBitRate > 0) {
    long long rate = static_cast<long long>(movie.m_nVideoBitRate) * w / movie.m_nWidth * h / movie.m_nHeight;
    rate = rate / 100 * 100;
    *pnVideoBitRate = static_cast<int>(std::min<long long>(rate, 0x7FFFFFFF));
  }
}

int CheckClipLength(const CLIP_PLAN& plan, int nSplitMode, float fFrameRate) {
  if (nSplitMode == SPLIT_BY_SELECTION || plan.nClipCount <= 1) return SPLIT_PLAN_OK;
  int num = 0, den = 0;
  ChooseOutputFrameRate(fFrameRate, &num, &den);
  const double picture = static_cast<double>(den) / num;
  // A hair of tolerance: the clip length is a float.
  return plan.fClipLength + 1e-4 < 2 * picture ? SPLIT_PLAN_CLIPS_TOO_SHORT : SPLIT_PLAN_OK;
}

int PlanGraphSplit(const SPLIT_OPTIONS& options, CMovieInfo* pMovie, SPLIT_SETTINGS* pSettings) {
  CLIP_PLAN plan;
  int result = PlanClips(options, pMovie->m_fDuration, &plan);
  if (result != SPLIT_PLAN_OK) return result;
  if (pMovie->m_bHasVideo) {
    result = CheckClipLength(plan, options.nSplitMode, pMovie->m_fFrameRate);
    if (result != SPLIT_PLAN_OK) return result;
  }

  CString base, ext;
  SplitBaseName(options.strInputPath, options.strOutputFolder, &base, &ext);

  SPLIT_SETTINGS& s = *pSettings;
  s.nSplitMode = options.nSplitMode;
  s.strOutputPath = GraphOutputPath(base, ext, options.nSplitMode);
  s.fClipLength = plan.fClipLength;
  // The graph path takes the times of the run's first clip; the muxer cuts the rest itself.
  GetClipTimes(plan, options.nSplitMode, pMovie->m_fDuration, 1, &s.fClipStart, &s.fClipStop);
  s.pMovie = pMovie;
  PlanOutputSize(*pMovie, options.nResizeMode, options.nWidth, options.nHeight, &s.nWidth, &s.nHeight,
                 &s.nVideoBitRate);
  s.nResizeMode = options.nResizeMode;
  s.nClipCount = plan.nClipCount;
  return SPLIT_PLAN_OK;
}

TIMELINE_CLIP MakeTimelineClip(const CMovieInfo& movie, float fClipStart, float fClipStop) {
  TIMELINE_CLIP clip;
  clip.strMediaPath = movie.m_strFilePath;
  clip.file = movie.m_file;
  clip.bHasAudio = true;
  clip.dDefaultFrameRate = movie.m_fFrameRate;
  clip.dMediaStart = fClipStart;
  clip.dMediaStop = fClipStop;
  clip.dTimelineStart = 0;
  clip.dTimelineStop = static_cast<double>(fClipStop) - static_cast<double>(fClipStart);
  return clip;
}
