// Hex helpers for the known-answer tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pdflib/crypto/Hex.h"

namespace lq::test {

// The bytes of a hex text written in the tables; spaces are ignored so that
// vectors can be copied as printed in their standard.
inline ByteString Unhex(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  const auto bytes = HexDecode(digits);
  EXPECT_TRUE(bytes.has_value()) << "bad hex in test table: " << text;
  return bytes.value_or(ByteString());
}

}  // namespace lq::test
