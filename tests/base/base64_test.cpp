/*
 * Runs one table through encoding and decoding, covering each padding length, then checks texts
 * that decoding must refuse.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Base64, RoundTripAndRefusals) {
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [bytes, text] : pairs) {
    EXPECT_EQ(encodeBase64(bytes), text);
    EXPECT_EQ(decodeBase64(text), bytes) << text;
  }
  // Missing or misplaced padding, a line break, the URL alphabet's '-', and data after the
  // padding.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg=a", "Zm9v\n", "Zm-v", "=Zm9", "Zg==Zg=="}) {
    EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace velnor
