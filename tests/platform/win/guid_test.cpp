/*
 * Checks GUID text conversion in both directions. Formatting gives upper-case braced text, while
 * parsing accepts either case, with or without braces. StringFromGUID2 and CLSIDFromString must
 * agree with them. Malformed text is rejected, including a stray leading space, a non-hex or
 * non-ASCII character, and a wrong length.
 */
#include <gtest/gtest.h>

#include "platform/win/guid.h"
#include "platform/win/hresult.h"

DEFINE_GUID_STR(kMuxer, "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}");

TEST(Guid, TextRoundTrip) {
  EXPECT_EQ(GuidToString(kMuxer), "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}");
  GUID g{};
  ASSERT_TRUE(GuidFromString("{6fec7403-9df8-44aa-aee2-8ce86e0838d4}", &g));
  EXPECT_EQ(g, kMuxer);
  ASSERT_TRUE(GuidFromString("6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4", &g));
  EXPECT_EQ(g, kMuxer);
  ASSERT_TRUE(GuidFromWString(GuidToWString(kMuxer), &g));
  EXPECT_EQ(g, kMuxer);
  wchar_t buf[39];
  // The braced form needs 39 wide characters, 38 of text plus the terminator, so a 38-character
  // buffer makes the call return 0.
  EXPECT_EQ(StringFromGUID2(kMuxer, buf, 39), 39);
  EXPECT_EQ(StringFromGUID2(kMuxer, buf, 38), 0);
  CLSID c{};
  EXPECT_EQ(CLSIDFromString(L"{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}", &c), S_OK);
  EXPECT_EQ(c, kMuxer);
}

TEST(Guid, MalformedTextIsRejected) {
  for (const char* bad : {"", "{}", "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D}", "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4",
                          "{6FEC7403_9DF8-44AA-AEE2-8CE86E0838D4}", "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838DG}",
                          " {6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}"}) {
    GUID g{};
    EXPECT_FALSE(GuidFromString(bad, &g)) << bad;
  }
  CLSID c{};
  EXPECT_TRUE(FAILED(CLSIDFromString(L"{6FEC7403-9DF8-44AA-AEE2-8CE86E0838\u00e94}", &c)));
}
