// Stream decoding through the object model: the Filter and DecodeParms/DP
// entries of real dictionaries, chains of filters, filters passed over, and
// the output ceiling of one stream.
#include <gtest/gtest.h>

#include "pdflib/structure/Filters.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "tests/structure/FilterTestSupport.h"

namespace lq {
namespace {

using filtertest::ASCII85Encode;
using filtertest::SampleText;
using filtertest::ZlibCompress;

// Two upper-case digits per byte with an LF after every 32 bytes, ending in the ">" marker; byte
// 0xAB becomes "AB".
ByteString ToHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ByteString out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(kDigits[ByteAt(bytes, i) >> 4]);
    out.push_back(kDigits[ByteAt(bytes, i) & 15]);
    if (i % 32 == 31) out.push_back('\n');
  }
  return out + ">";
}

class FilterChainTest : public testing::Test {
 protected:
  // The dictionary is parsed in m_pool, which the fixture keeps for the whole test, so streams
  // from earlier calls stay usable within that test.
  TPDFStream* MakeStream(ByteView dictionaryText, ByteString data) {
    auto* dictionary = PDFCast<TPDFDictionary>(m_pool.ParseText(dictionaryText));
    EXPECT_NE(dictionary, nullptr) << dictionaryText;
    return m_pool.NewStreamFromParts(std::move(data), dictionary);
  }

  TPDFStructure m_pool;
};

TEST_F(FilterChainTest, FilterEntriesAndParameters) {
  const ByteString plain = SampleText(5000);
  const ByteString packed = ZlibCompress(plain);
  // Rows of 5 bytes, each led by type 2 (Up) with zero differences after the
  // first row: decoded, every row repeats the first.
  const ByteString rows = ByteString(
                              "\x00"
                              "ABCDE",
                              6) +
                          ByteString("\x02\x00\x00\x00\x00\x00", 6);
  const ByteString packedRows = ZlibCompress(rows);
  // The first row is stored as is (type 0), and the second, Up with all-zero differences, repeats
  // it.
  const ByteString decodedRows = "ABCDEABCDE";

  struct Case {
    const char* name;
    const char* dictionary;
    ByteString data;
    ByteString expected;
  };
  const Case cases[] = {
      {"no filter", "<< /Length 3 >>", "raw", "raw"},
      {"parameters without a filter", "<< /DecodeParms << /Predictor 12 >> >>", "raw", "raw"},
      {"flate", "<< /Filter /FlateDecode >>", packed, plain},
      {"flate abbreviated", "<< /Filter /Fl >>", packed, plain},
      {"hex then flate", "<< /Filter [/ASCIIHexDecode /FlateDecode] >>", ToHex(packed), plain},
      {"predictor 12 columns 5", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>",
       packedRows, decodedRows},
      {"DP when DecodeParms is missing", "<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 5 >> >>",
       packedRows, decodedRows},
      {"DecodeParms before DP",
       "<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 2 >> /DecodeParms << /Predictor 12 /Columns 5 "
       ">> >>",
       packedRows, decodedRows},
      {"predictor 1 only inflates", "<< /Filter /FlateDecode /DecodeParms << /Predictor 1 /Columns 5 >> >>",
       packedRows, rows},
      {"parameter array by position",
       "<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>",
       ToHex(packedRows), decodedRows},
      {"parameter array shorter than the filters",
       "<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null] >>", ToHex(packedRows), rows},
      {"a referenced parameter dictionary attaches nothing",
       "<< /Filter /FlateDecode /DecodeParms [ 7 0 R ] >>", packedRows, rows},
      {"parameters of the wrong type", "<< /Filter /FlateDecode /DecodeParms /Predictor >>", packedRows,
       rows},
      {"non-name filter items are skipped", "<< /Filter [ 1 (FlateDecode) /FlateDecode null ] >>", packed,
       plain},
      {"non-number parameters keep their defaults",
       "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns (5) >> >>", packedRows,
       // Columns 1: rows of 2 stored bytes, type bytes taken from the data
       ByteString("ACEE\x00\x00", 6)},
      {"ascii85 then flate", "<< /Filter [/ASCII85Decode /FlateDecode] >>", ASCII85Encode(packed), plain},
      {"ascii85 abbreviated then flate", "<< /Filter [/A85 /Fl] >>", ASCII85Encode(packed), plain},
      {"referenced filter without a resolver", "<< /Filter 5 0 R >>", packed, packed},
      {"run length is passed over", "<< /Filter /RunLengthDecode >>",
       "\x02"
       "abc\x80",
       "\x02"
       "abc\x80"},
      {"abbreviations AHx and LZW are passed over", "<< /Filter [/AHx /LZW /RL /CCF /DCT] >>", "4142>",
       "4142>"},
      {"image filters are passed over before flate",
       "<< /Filter [/DCTDecode /JPXDecode /JBIG2Decode /CCITTFaxDecode /Crypt /FlateDecode] >>", packed,
       plain},
      {"unknown name", "<< /Filter /flatedecode >>", packed, packed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPDFStream* stream = MakeStream(c.dictionary, c.data);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDecodedData(), c.expected);
  }
}

TEST_F(FilterChainTest, ReferencesResolveThroughThePool) {
  const ByteString rows = ByteString(
                              "\x00"
                              "ABCDE",
                              6) +
                          ByteString("\x02\x01\x01\x01\x01\x01", 6);
  // The resolver serves object 5 as the filter name, 6 as the number 5 and 7 as a parameter
  // dictionary; any other number gives null.
  m_pool.SetResolveReference([this](TPDFIndRef&, std::int32_t objectNumber, std::int32_t) -> TPDFObject* {
    if (objectNumber == 5) return m_pool.NewName("FlateDecode");
    if (objectNumber == 6) return m_pool.NewNumber(5);
    if (objectNumber == 7) return m_pool.ParseText("<< /Predictor 12 /Columns 5 >>");
    return nullptr;
  });
  EXPECT_EQ(MakeStream("<< /Filter 5 0 R >>", ZlibCompress("xyz"))->GetDecodedData(), "xyz");
  // Columns given by reference 6 resolves to 5.
  EXPECT_EQ(MakeStream("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 6 0 R >> >>",
                       ZlibCompress(rows))
                ->GetDecodedData(),
            "ABCDEBCDEF");
  EXPECT_EQ(MakeStream("<< /Filter /FlateDecode /DecodeParms 7 0 R >>", ZlibCompress(rows))->GetDecodedData(),
            "ABCDEBCDEF");
  // Array items are taken as they are, even with a resolver.
  EXPECT_EQ(
      MakeStream("<< /Filter /FlateDecode /DecodeParms [7 0 R] >>", ZlibCompress(rows))->GetDecodedData(),
      rows);
  // An unresolvable DecodeParms counts as missing, so DP applies.
  EXPECT_EQ(MakeStream("<< /Filter /FlateDecode /DecodeParms 9 0 R /DP << /Predictor 12 /Columns 5 >> >>",
                       ZlibCompress(rows))
                ->GetDecodedData(),
            "ABCDEBCDEF");
}

TEST_F(FilterChainTest, LzwEarlyChangeFromTheParameters) {
  const ByteString plain = SampleText(4000);
  const ByteString late = filtertest::TLzwTestEncoder(false).Encode(plain);
  const ByteString early = filtertest::TLzwTestEncoder(true).Encode(plain);
  EXPECT_EQ(MakeStream("<< /Filter /LZWDecode >>", early)->GetDecodedData(), plain);
  // EarlyChange defaults to 1, and a parameter dictionary without it keeps that default.
  EXPECT_EQ(MakeStream("<< /Filter /LZWDecode /DecodeParms << /Columns 3 >> >>", early)->GetDecodedData(),
            plain);
  EXPECT_EQ(MakeStream("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", late)->GetDecodedData(),
            plain);
  // Without EarlyChange 0 the late encoding decodes to something else.
  EXPECT_NE(MakeStream("<< /Filter /LZWDecode >>", late)->GetDecodedData(), plain);
  // Any value but 1 turns early change off.
  EXPECT_EQ(MakeStream("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 2 >> >>", late)->GetDecodedData(),
            plain);
}

TEST_F(FilterChainTest, ReadFilterListPairsParameters) {
  TPDFStream* stream = MakeStream(
      "<< /Filter [/A /B /C] /DecodeParms [<< /Predictor 3 >> null << /Colors 4 /EarlyChange 0 >> << >>] >>",
      "");
  // Parameters pair with filters by position; the fourth parameter dictionary has no filter and is
  // dropped, so three entries remain.
  const TPDFFilterList filters = ReadFilterList(*stream->Dictionary());
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].Name, "A");
  EXPECT_TRUE(filters[0].HasParms);
  EXPECT_EQ(filters[0].Parms.Predictor, 3);
  // Entries a parameter dictionary does not set keep their defaults, such as BitsPerComponent 8
  // and Columns 1.
  EXPECT_EQ(filters[0].Parms.BitsPerComponent, 8);
  // A null entry gives no parameters for its filter.
  EXPECT_FALSE(filters[1].HasParms);
  EXPECT_TRUE(filters[2].HasParms);
  EXPECT_EQ(filters[2].Parms.Colors, 4);
  EXPECT_EQ(filters[2].Parms.EarlyChange, 0);
  EXPECT_EQ(filters[2].Parms.Columns, 1);
}

TEST_F(FilterChainTest, DecodingLeavesTheStreamUnchanged) {
  const ByteString packed = ZlibCompress("content");
  // A Length of 99 that does not match the data is kept as written.
  TPDFStream* stream = MakeStream("<< /Filter /FlateDecode /Length 99 >>", packed);
  const ByteString before = stream->ToText();
  EXPECT_EQ(stream->GetDecodedData(), "content");
  EXPECT_EQ(stream->Data(), packed);
  EXPECT_EQ(stream->ToText(), before);
}

TEST_F(FilterChainTest, OneStreamStopsAtTheCeiling) {
  const ByteString plain = SampleText(1u << 20);
  TPDFStream* flate = MakeStream("<< /Filter /FlateDecode >>", ZlibCompress(plain));
  // A limit gives the leading bytes of the output; with no limit the whole 1 MiB comes out.
  EXPECT_EQ(DecodeStreamData(*flate, 1000), plain.substr(0, 1000));
  EXPECT_EQ(DecodeStreamData(*flate), plain);
  // Each stage of a chain keeps to the limit.
  TPDFStream* chain = MakeStream("<< /Filter [/ASCIIHexDecode /FlateDecode] >>", ToHex(ZlibCompress(plain)));
  EXPECT_EQ(DecodeStreamData(*chain, 4096), plain.substr(0, 4096));
  TPDFStream* lzw = MakeStream("<< /Filter /LZWDecode >>", filtertest::TLzwTestEncoder(true).Encode(plain));
  // LZW output is cut at the limit too, here at 12345 bytes.
  EXPECT_EQ(DecodeStreamData(*lzw, 12345), plain.substr(0, 12345));
}

}  // namespace
}  // namespace lq
