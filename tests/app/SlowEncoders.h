// Holds every frame a little before it is encoded, while an object of this type lives, in a test
// program linked with SlowEncodeShim.c: a split then lasts long enough to be watched mid-way on
// any machine.
#pragma once

#include <cstdlib>
#include <string>

namespace apptest {

class SlowEncoders {
 public:
  explicit SlowEncoders(int msPerFrame) {
    ::setenv("SCISSEL_TEST_FRAME_DELAY_MS", std::to_string(msPerFrame).c_str(), 1);
  }
  ~SlowEncoders() { ::unsetenv("SCISSEL_TEST_FRAME_DELAY_MS"); }
  SlowEncoders(const SlowEncoders&) = delete;
  SlowEncoders& operator=(const SlowEncoders&) = delete;
};

}  // namespace apptest
