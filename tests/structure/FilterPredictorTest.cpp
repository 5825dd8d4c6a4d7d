// PNG and TIFF predictors: every PNG filter type, pixel distances, row
// bookkeeping, hostile parameters and the output ceiling.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "pdflib/structure/Predictor.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

ByteString Bytes(std::initializer_list<int> values) {
  ByteString out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// PNG 1.2 filtering of raw rows, each row led by its type byte.
ByteString PngEncode(const ByteString& raw, std::size_t rowLength, std::size_t distance,
                     const std::vector<int>& types) {
  ByteString out;
  const std::size_t rows = raw.size() / rowLength;
  for (std::size_t r = 0; r < rows; ++r) {
    const int type = types[r % types.size()];
    out.push_back(static_cast<char>(type));
    auto at = [&](std::size_t row, std::size_t i) {
      return static_cast<int>(ByteAt(raw, row * rowLength + i));
    };
    for (std::size_t i = 0; i < rowLength; ++i) {
      const int x = at(r, i);
      const int left = i >= distance ? at(r, i - distance) : 0;
      const int up = r > 0 ? at(r - 1, i) : 0;
      const int upLeft = r > 0 && i >= distance ? at(r - 1, i - distance) : 0;
      int predicted = 0;
      switch (type) {
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          predicted = (left + up) / 2;
          break;
        case 4:
          predicted = PaethPredictor(left, up, upLeft);
          break;
        default:
          break;
      }
      out.push_back(static_cast<char>((x - predicted) & 0xFF));
    }
  }
  return out;
}

TEST(FilterPredictorTest, EveryPngTypeKnownAnswer) {
  // Columns 3 of one 8-bit colour; worked out by hand from the PNG rules.
  const ByteString encoded = Bytes({1, 10, 5, 250,  // Sub: 10 15 9 (wraps)
                                    2, 1,  1, 1,    // Up: 11 16 10
                                    3, 0,  0, 0,    // Average: 5 10 10
                                    4, 1,  2, 3,    // Paeth: 6 12 15
                                    0, 7,  8, 9,    // None
                                    9, 1,  2, 3,    // unknown type: unchanged
                                    2, 99});        // partial row: dropped
  const ByteString expected = Bytes({10, 15, 9, 11, 16, 10, 5, 10, 10, 6, 12, 15, 7, 8, 9, 1, 2, 3});
  for (int predictor = 10; predictor <= 15; ++predictor) {
    SCOPED_TRACE(predictor);
    EXPECT_EQ(ApplyPredictor(encoded, TPDFFlateParms{predictor, 1, 8, 3}), expected);
  }
}

TEST(FilterPredictorTest, AverageAndPaethUseFullPrecision) {
  // Average: 100 + 255 must not wrap before halving (177, not 49).
  EXPECT_EQ(ApplyPredictor(Bytes({0, 200, 255, 3, 0, 0}), TPDFFlateParms{12, 1, 8, 2}),
            Bytes({200, 255, 100, 177}));
  // Paeth of left 200, up 100, up-left 10: p = 290 picks left; an 8-bit p would pick up-left.
  EXPECT_EQ(ApplyPredictor(Bytes({0, 10, 100, 4, 190, 5}), TPDFFlateParms{12, 1, 8, 2}),
            Bytes({10, 100, 200, 205}));
}

TEST(FilterPredictorTest, PngRoundTripForPixelSizes) {
  struct Case {
    int colors, bits, columns;
    std::size_t distance;
  };
  const Case cases[] = {
      {1, 8, 17, 1}, {3, 8, 11, 3}, {4, 8, 5, 4},
      {2, 16, 7, 4}, {3, 4, 9, 2},  // a 12-bit pixel counts as 2 bytes
      {1, 1, 30, 1}, {1, 2, 13, 1}, {5, 4, 6, 3},
  };
  std::mt19937 rng(11);
  const std::vector<int> allTypes = {0, 1, 2, 3, 4, 4, 3, 2, 1, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colors " << c.colors << " bits " << c.bits);
    const std::size_t rowLength = (static_cast<std::size_t>(c.colors * c.bits * c.columns) + 7) / 8;
    const ByteString raw = filtertest::RandomBytes(rng, rowLength * 10);
    const ByteString encoded = PngEncode(raw, rowLength, c.distance, allTypes);
    EXPECT_EQ(ApplyPredictor(encoded, TPDFFlateParms{15, c.colors, c.bits, c.columns}), raw);
  }
}

TEST(FilterPredictorTest, TiffAndOtherPredictors) {
  // TIFF: differences one pixel (2 bytes) apart, per row.
  EXPECT_EQ(ApplyPredictor(Bytes({1, 2, 3, 4, 5, 6, 10, 20, 1, 1, 1, 1}), TPDFFlateParms{2, 2, 8, 3}),
            Bytes({1, 2, 4, 6, 9, 12, 10, 20, 11, 21, 12, 22}));
  // Predictors 3 to 9 have no type byte and change nothing; a partial row goes.
  EXPECT_EQ(ApplyPredictor(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), TPDFFlateParms{5, 1, 8, 4}),
            Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // Predictor 12, Columns 5: rows of 6 stored bytes, 12 bytes give 10.
  EXPECT_EQ(ApplyPredictor(ByteString(12, '\0'), TPDFFlateParms{12, 1, 8, 5}).size(), 10u);
}

TEST(FilterPredictorTest, HostileParametersGiveNoRows) {
  const ByteString data(64, '\x01');
  const TPDFFlateParms cases[] = {
      {12, 1, 8, 0},
      {12, 0, 8, 4},
      {2, -3, 8, 4},
      {12, 1, -8, 4},
      {2, 1, 8, 0},
      {12, 1, 8, INT_MAX},
      {12, INT_MAX, INT_MAX, INT_MAX},
      {2, INT_MAX, 8, 100},
      {11, 1, 8, 64},  // the row plus its type byte is longer than the data
  };
  for (const TPDFFlateParms& p : cases) {
    SCOPED_TRACE(testing::Message() << p.Predictor << " " << p.Colors << " " << p.BitsPerComponent << " "
                                    << p.Columns);
    EXPECT_EQ(ApplyPredictor(data, p), "");
  }
}

TEST(FilterPredictorTest, OutputStopsAtTheCeilingOnARowBoundary) {
  const ByteString raw = filtertest::SampleText(40);
  const ByteString encoded = PngEncode(raw, 4, 1, {2});
  EXPECT_EQ(ApplyPredictor(encoded, TPDFFlateParms{12, 1, 8, 4}, 10), raw.substr(0, 8));
  EXPECT_EQ(ApplyPredictor(encoded, TPDFFlateParms{12, 1, 8, 4}, 3), "");
}

}  // namespace
}  // namespace lq
