// Per-slice macroblock state shared by the picture decoder and the prediction.
#pragma once

#include "sourcefilters/d2v/D2VDecoder.h"

struct CD2VDecoder::MacroblockState {
  int address = 0;
  int pendingIncrement = 0;
  int dcPred[3] = {0, 0, 0};
  int PMV[2][2][2] = {};  // [first/second vector][forward/backward][horizontal/vertical]
  int mvfs[2][2] = {};    // motion_vertical_field_select[r][s]
  int dmvector[2] = {0, 0};
  int flags = 0;  // kMb* flags
  int motionType = 0;
  int mvCount = 1;
  bool fieldFormat = false;
  bool dualPrime = false;
  bool verticalScale = false;
  int dctType = 0;
  int cbp = 0;

  // Vector count and format follow from the motion type and the picture structure.
  void SetMotionLayout(bool framePicture) {
    mvCount = (framePicture && motionType == 1) || (!framePicture && motionType == 2) ? 2 : 1;
    fieldFormat = !(framePicture && motionType == 2);
    dualPrime = motionType == 3;
    verticalScale = fieldFormat && framePicture;
  }
};
