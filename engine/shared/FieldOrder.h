// How the input's pictures hold their lines: whole pictures, or two fields taken at different
// moments, interleaved line by line. Told by the probe and carried to the encoding engine, which
// keeps the fields where the output can code them and makes whole pictures of them elsewhere.
#pragma once

enum FIELD_ORDER {
  FIELD_ORDER_PROGRESSIVE = 0,  // whole pictures, or nothing said
  FIELD_ORDER_TOP_FIRST = 1,    // the field of the top line is the earlier one
  FIELD_ORDER_BOTTOM_FIRST = 2,
};
