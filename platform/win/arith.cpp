/*
 * Computes a * b / c through a 64-bit product, rounding half away from zero, and gives -1 for a
 * zero divisor or a result outside int.
 */
#include "platform/win/arith.h"

#include <climits>

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long product = static_cast<long long>(a) * b;
  // Round half away from zero, as the original does.
  long long half = (c > 0 ? c : -static_cast<long long>(c)) / 2;
  bool negative = (product < 0) != (c < 0);
  // Rounding works on magnitudes. For MulDiv(-7, 1, 2), half is 1 and magnitude is 8, so the
  // quotient is 4, and the sign then makes it -4.
  long long magnitude = (product < 0 ? -product : product) + half;
  long long divisor = c < 0 ? -static_cast<long long>(c) : c;
  long long result = magnitude / divisor;
  if (negative) result = -result;
  if (result > INT_MAX || result < INT_MIN) return -1;
  return static_cast<int>(result);
}
