// Tests of the direct reader's object access: stream data, object streams, the object cache
// and the trailer prepared for a new file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdflib/crypto/Random.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "tests/smartaccess/RawPdf.h"
#include "tests/support/TestPdf.h"

namespace lq::test {
namespace {

// Catalog 1 and pages 2 with no kids, then whatever the test adds, closed by a classic table.
TRawPdf Skeleton() {
  TRawPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  return pdf;
}

std::string Close(TRawPdf pdf, int size, const std::string& trailer = "/Root 1 0 R") {
  pdf.End(pdf.Table(size, trailer));
  return pdf.Bytes();
}

TEST(SmartPDFObjectsTest, StreamDataFoundByLengthOrEndstream) {
  struct Case {
    std::string name;
    std::string body;
    // The stream's data, or "dictionary" when no stream is found. With a wrong Length every
    // byte in front of "endstream" is data.
    std::string expected;
  };
  const Case cases[] = {
      {"exact Length", "<< /Length 3 >>\nstream\nABC\nendstream", "ABC"},
      {"CR LF after the keyword", "<< /Length 3 >>\nstream\r\nABC\r\nendstream", "ABC"},
      {"Length 3 too few", "<< /Length 3 >>\nstream\nABCDEF\nendstream", "ABCDEF\n"},
      {"Length counts into endstream", "<< /Length 5 >>\nstream\nABC\nendstream", "ABC\n"},
      {"Length beyond the object", "<< /Length 500 >>\nstream\nABC\nendstream", "ABC\n"},
      {"Length by reference", "<< /Length 9 0 R >>\nstream\nABCDE\nendstream", "ABCDE"},
      {"Length refers to nothing", "<< /Length 8 0 R >>\nstream\nABCD\nendstream", "ABCD\n"},
      {"Length not a number", "<< /Length /Three >>\nstream\nAB\nendstream", "AB\n"},
      {"Length negative", "<< /Length -4 >>\nstream\nAB\r\nendstream", "AB\r\n"},
      {"no Length", "<< >>\nstream\nXY\nendstream", "XY\n"},
      {"Length one too long, no line end", "<< /Length 4 >>\nstream\nABCendstream", "ABC"},
      {"comment before the keyword", "<< /Length 3 >> % note\nstream\nABC\nendstream", "ABC"},
      // The data of a stream that lost its "endstream" ends at "endobj".
      {"no endstream", "<< /Length 3 >>\nstream\nABC\n", "ABC"},
      {"no endstream, Length too long", "<< /Length 9 >>\nstream\nABC\n", "ABC\n\n"},
      {"stream keyword without a line end", "<< /Length 3 >>\nstreamABC\nendstream", "dictionary"},
      // Bytes of another, unlisted object follow this dictionary: they are not its data.
      {"keyword of an unlisted object",
       "<< /A 1 >>\nendobj\n99 0 obj\n<< /Length 3 >>\nstream\nXYZ\nendstream", "dictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf = Skeleton();
    pdf.Obj(5, c.body);
    pdf.Obj(9, "5");
    TOpenedPdf opened(Close(pdf, 10));
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    TPDFStructure pool;
    TPDFObject* object = opened.reader.GetObject(5, &pool);
    ASSERT_NE(object, nullptr);
    // The text after "obj" alone parses the same as the object read with its header.
    TPDFObject* fromText = opened.reader.ParseObjectText(opened.reader.ReadObjectText(5), pool);
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->ToText(), object->ToText());
    // Parsed in place the data stays in the text read, and the stream holds none.
    std::size_t start = 0;
    const ByteString source = opened.reader.ReadObjectSource(5, start);
    ByteView inPlaceData = "unset";
    TPDFObject* inPlace = opened.reader.ParseObjectInPlace(source, pool, start, inPlaceData);
    ASSERT_NE(inPlace, nullptr);
    if (c.expected == "dictionary") {
      EXPECT_NE(PDFCast<TPDFDictionary>(object), nullptr);
      EXPECT_NE(PDFCast<TPDFDictionary>(inPlace), nullptr);
      EXPECT_EQ(inPlace->ToText(), object->ToText());
      EXPECT_TRUE(inPlaceData.empty());
    } else {
      auto* stream = PDFCast<TPDFStream>(object);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->Data(), c.expected);
      auto* inPlaceStream = PDFCast<TPDFStream>(inPlace);
      ASSERT_NE(inPlaceStream, nullptr);
      EXPECT_EQ(inPlaceData, c.expected);
      EXPECT_TRUE(inPlaceStream->Data().empty());
      EXPECT_EQ(inPlaceStream->Dictionary()->ToText(), stream->Dictionary()->ToText());
    }
  }
}

// Object stream 6 holding the given header and bodies, with an extra dictionary text.
std::string ObjectStream(const std::string& header, const std::string& bodies, const std::string& extra) {
  const std::string data = header + bodies;
  return "<< /Type /ObjStm " + extra + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A cross-reference stream at the end that lists 1, 2 and 6 as in use and 3, 4 and 5 as
// compressed in stream 6 at indexes 0, 1 and 2.
std::string WithCompressedObjects(TRawPdf pdf, int indexOf5 = 2) {
  std::string rows = BigEndian(0, 1) + BigEndian(0, 4) + BigEndian(65535, 2);
  for (int n = 1; n <= 6; ++n) {
    if (n == 1 || n == 2 || n == 6)
      rows += BigEndian(1, 1) + BigEndian(static_cast<std::uint64_t>(pdf.At(n)), 4) + BigEndian(0, 2);
    else
      rows += BigEndian(2, 1) + BigEndian(6, 4) + BigEndian(n == 5 ? indexOf5 : n - 3, 2);
  }
  pdf.End(pdf.Obj(7, "<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
                         " >>\nstream\n" + rows + "\nendstream"));
  return pdf.Bytes();
}

TEST(SmartPDFObjectsTest, ObjectsInObjectStreams) {
  struct Case {
    std::string name;
    std::string header;
    std::string extra;
    int indexOf5;
    std::vector<std::string> expected;  // objects 3, 4 and 5
  };
  const std::string bodies = "(three) (four) (five, the last)";
  const Case cases[] = {
      {"plain", "3 0 4 8 5 15 ", "/N 3 /First 13", 2, {"(three)", "(four)", "(five, the last)"}},
      {"entry names the wrong index",
       "3 0 4 8 5 15 ",
       "/N 3 /First 13",
       0,
       {"(three)", "(four)", "(five, the last)"}},
      {"slot names another object", "3 0 4 8 7 15 ", "/N 3 /First 13", 2, {"(three)", "(four)", "(absent)"}},
      // N is cut to what the header's bytes can hold; the objects named there are kept.
      {"N beyond the data",
       "3 0 4 8 5 15 ",
       "/N 1000000000 /First 13",
       2,
       {"(three)", "(four)", "(five, the last)"}},
      {"N missing", "3 0 4 8 5 15 ", "/First 13", 2, {"(absent)", "(absent)", "(absent)"}},
      {"First beyond the data",
       "3 0 4 8 5 15 ",
       "/N 3 /First 99999",
       2,
       {"(absent)", "(absent)", "(absent)"}},
      {"header shorter than N pairs", "3 0 4 8 ", "/N 3 /First 8", 2, {"(three)", "(four)", "(absent)"}},
      {"offsets that fall", "3 15 4 8 5 0 ", "/N 3 /First 13", 2, {"(five, the last)", "(four)", "(three)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf = Skeleton();
    pdf.Obj(6, ObjectStream(c.header, bodies, c.extra));
    TOpenedPdf opened(WithCompressedObjects(pdf, c.indexOf5));
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    for (int n = 3; n <= 5; ++n) {
      const std::string text = ObjectText(opened.reader, n);
      EXPECT_EQ(text, c.expected[static_cast<std::size_t>(n - 3)]) << "object " << n;
    }
    EXPECT_EQ(opened.reader.Generation(3), 0);
  }
}

TEST(SmartPDFObjectsTest, ObjectStreamsThatNeedThemselvesEnd) {
  // Stream 6 takes its Length from object 3, which lives inside stream 6; and object 4 names
  // stream 3 as its object stream, which is itself compressed.
  TRawPdf pdf = Skeleton();
  const std::string data = "3 0 4 3 5 7 12 (x) (five)";
  pdf.Obj(6, "<< /Type /ObjStm /N 3 /First 12 /Length 3 0 R >>\nstream\n" + data + "\nendstream");
  std::string rows = BigEndian(0, 1) + BigEndian(0, 4) + BigEndian(65535, 2);
  for (int n = 1; n <= 6; ++n) {
    if (n == 1 || n == 2 || n == 6)
      rows += BigEndian(1, 1) + BigEndian(static_cast<std::uint64_t>(pdf.At(n)), 4) + BigEndian(0, 2);
    else if (n == 4)
      rows += BigEndian(2, 1) + BigEndian(3, 4) + BigEndian(0, 2);
    else
      rows += BigEndian(2, 1) + BigEndian(6, 4) + BigEndian(n - 3, 2);
  }
  pdf.End(pdf.Obj(7, "<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
                         " >>\nstream\n" + rows + "\nendstream"));
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  // The stream's data is still found by "endstream".
  EXPECT_EQ(ObjectText(opened.reader, 5), "(five)");
  EXPECT_EQ(ObjectText(opened.reader, 4), "(absent)");
  EXPECT_EQ(opened.reader.GetCachedObject(4), nullptr);
}

TEST(SmartPDFObjectsTest, AbsentObjects) {
  TRawPdf pdf = Skeleton();
  pdf.Obj(3, "(gen three)", 3);
  pdf.Raw("garbage without the keyword\n");
  std::string bytes = pdf.Bytes();
  const auto garbage = static_cast<std::int64_t>(bytes.rfind("garbage"));
  bytes += "xref\n0 6\n" + pdf.Entries(0, 4) + TRawPdf::Entry(garbage, 0, 'n') + TRawPdf::Entry(0, 0, 'f') +
           "trailer\n<< /Size 6 /Root 1 0 R >>\n";
  TRawPdf closed(bytes);
  closed.End(static_cast<std::int64_t>(bytes.find("xref\n0 6")));
  // Object 3 was written with generation 3 but the table says 0: the table's word counts.
  TOpenedPdf opened(closed.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(ObjectText(opened.reader, 3), "(gen three)");
  for (const int n : {-1, 0, 4, 5, 6, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(opened.reader.ReadObjectText(n), "");
    EXPECT_EQ(ObjectText(opened.reader, n), "(absent)");
    EXPECT_EQ(opened.reader.Generation(n), 0);
  }
}

TEST(SmartPDFObjectsTest, CacheIsFirstInFirstOut) {
  TRawPdf pdf = Skeleton();
  for (int n = 3; n < 110; ++n) {
    // Appending to a named string: GCC 12 at -O3 raises a false -Wrestrict
    // alarm for "[" + std::to_string(n).
    std::string text = "[";
    text += std::to_string(n);
    pdf.Obj(n, text + "]");
  }
  TOpenedPdf opened(Close(pdf, 110));
  TSmartPDFReader& reader = opened.reader;
  TPDFObject* first = reader.GetCachedObject(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reader.GetObject(3), first);
  for (int n = 4; n < 103; ++n)
    reader.GetCachedObject(n);
  // 100 objects are cached: 3 is still there; one more pushes it out.
  EXPECT_EQ(reader.GetCachedObject(3), first);
  reader.GetCachedObject(103);
  TPDFObject* again = reader.GetCachedObject(3);
  EXPECT_NE(again, first);
  // The dropped object stays alive in the reader's pool.
  EXPECT_EQ(first->ToText(), again->ToText());
  EXPECT_NE(first->ToText().find('3'), std::string::npos);
}

TEST(SmartPDFObjectsTest, ObjectStreamLoadedCallbackOnlyForEncryptedSources) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    TRawPdf pdf = Skeleton();
    const std::string plain = "3 0 4 8 5 15 (three) (four) (five, the last)";
    const std::string packed = Deflate(plain);
    pdf.Obj(6, "<< /Type /ObjStm /N 3 /First 13 /Filter /FlateDecode /Length " +
                   std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    std::string bytes = WithCompressedObjects(pdf);
    // The cross-reference stream comes last, so its dictionary may grow without moving anything.
    if (encrypted) bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 1 0 R /Encrypt 2 0 R");
    TOpenedPdf opened(bytes);
    ASSERT_EQ(opened.reader.ErrorState(), 0);
    EXPECT_EQ(opened.reader.Encrypted(), encrypted);
    std::vector<std::int32_t> loaded;
    std::string seen;
    opened.reader.SetOnObjectStreamLoaded([&](std::int32_t number, TPDFStream& stream) {
      loaded.push_back(number);
      seen = stream.Data();
    });
    EXPECT_EQ(ObjectText(opened.reader, 4), "(four)");
    EXPECT_EQ(ObjectText(opened.reader, 5), "(five, the last)");
    if (encrypted) {
      // Called once, before decoding: it sees the stored bytes.
      EXPECT_EQ(loaded, std::vector<std::int32_t>{6});
      EXPECT_EQ(seen, packed);
    } else {
      EXPECT_TRUE(loaded.empty());
    }
  }
}

TEST(SmartPDFObjectsTest, PrepareTrailerGivesANewIdentifier) {
  struct Case {
    std::string name;
    std::string trailer;
    bool created;
    std::string firstId;  // expected first element's bytes, when kept
  };
  const std::string old1 = "\x01\x02\x03";
  const Case cases[] = {
      {"no ID", "/Root 1 0 R", true, ""},
      {"ID of two strings", "/Root 1 0 R /ID [<010203> <040506>]", false, old1},
      {"ID by reference", "/Root 1 0 R /ID 3 0 R", false, old1},
      // Malformed identifiers are replaced whole: no reader could compute keys from them.
      {"ID of one string", "/Root 1 0 R /ID [<010203>]", true, ""},
      {"ID of numbers", "/Root 1 0 R /ID [1 2]", true, ""},
      {"ID with an empty first string", "/Root 1 0 R /ID [<> <040506>]", true, ""},
      {"ID not an array", "/Root 1 0 R /ID (x)", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf pdf = Skeleton();
    pdf.Obj(3, "[<010203> (literal old)]");
    TOpenedPdf opened(Close(pdf, 4, c.trailer));
    TSmartPDFReader& reader = opened.reader;
    ASSERT_EQ(reader.ErrorState(), 0);
    int calls = 0;
    reader.SetOnIdCreated([&](TSmartPDFReader& r) {
      ++calls;
      EXPECT_EQ(&r, &reader);
    });
    {
      const TScopedRandomSourceForTesting counting(CountingRandomSourceForTesting(0x40));
      reader.PrepareTrailer();
    }
    EXPECT_EQ(calls, c.created ? 1 : 0);
    auto* id = PDFCast<TPDFArray>(reader.Trailer()->GetValue("ID", false));
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->ItemCount(), 2);
    auto* first = PDFCast<TPDFString>(id->GetItem(0));
    auto* second = PDFCast<TPDFString>(id->GetItem(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The new identifier is 128 bits straight from the secure random source.
    EXPECT_EQ(second->Value(), "@ABCDEFGHIJKLMNO");
    EXPECT_EQ(second->Mode(), TStringMode::Hex);
    EXPECT_EQ(first->Value(), c.created ? second->Value() : c.firstId);
    EXPECT_EQ(NumberValueOf(reader.Trailer(), "Size"), 4);
  }
}

TEST(SmartPDFObjectsTest, PrepareTrailerLeavesNoOffsetIntoTheSource) {
  TSamplePdfOptions options;
  options.xrefStream = true;
  TOpenedPdf opened(MakeSamplePdf(options));
  TSmartPDFReader& reader = opened.reader;
  ASSERT_EQ(reader.ErrorState(), 0);
  ASSERT_EQ(reader.Trailer()->GetTypeName(), "XRef");
  const ByteString oldId =
      PDFCast<TPDFString>(PDFCast<TPDFArray>(reader.Trailer()->GetValue("ID", false))->GetItem(1))->Value();
  reader.PrepareTrailer();
  for (const char* key : {"Prev", "XRefStm", "DecodeParms", "Filter", "Length", "Type", "W", "Index"})
    EXPECT_EQ(reader.Trailer()->IndexOfKey(key), -1) << key;
  EXPECT_NE(reader.Trailer()->IndexOfKey("Root"), -1);
  EXPECT_NE(reader.Trailer()->IndexOfKey("Info"), -1);
  EXPECT_EQ(NumberValueOf(reader.Trailer(), "Size"), reader.ObjectCount() + 1);
  const ByteString newId =
      PDFCast<TPDFString>(PDFCast<TPDFArray>(reader.Trailer()->GetValue("ID", false))->GetItem(1))->Value();
  EXPECT_NE(newId, oldId);
}

TEST(SmartPDFObjectsTest, PrepareTrailerTakesRootAndInfoFromOlderTrailers) {
  TRawPdf pdf = Skeleton();
  pdf.Obj(3, "<< /Title (t) >>");
  const auto older = pdf.Table(4, "/Root 1 0 R /Info 3 0 R");
  pdf.End(older);
  const auto newer = pdf.Raw("xref\n0 1\n" + TRawPdf::Entry(0, 65535, 'f') + "trailer\n<< /Size 4 /Prev " +
                             std::to_string(older) + " >>\n");
  pdf.End(newer);
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  opened.reader.PrepareTrailer();
  const TPDFDictionary* trailer = opened.reader.Trailer();
  ASSERT_NE(PDFCast<TPDFIndRef>(trailer->GetValue("Root", false)), nullptr);
  EXPECT_EQ(PDFCast<TPDFIndRef>(trailer->GetValue("Root", false))->ObjectNumber(), 1);
  ASSERT_NE(PDFCast<TPDFIndRef>(trailer->GetValue("Info", false)), nullptr);
  EXPECT_EQ(PDFCast<TPDFIndRef>(trailer->GetValue("Info", false))->ObjectNumber(), 3);
  EXPECT_EQ(trailer->IndexOfKey("Prev"), -1);
  ASSERT_NE(opened.reader.TrailerDictionary("Info"), nullptr);
}

TEST(SmartPDFObjectsTest, PrepareTrailerGivesADirectInfoANumber) {
  // The trailer is never encrypted: a direct Info would keep its strings readable.
  TRawPdf pdf = Skeleton();
  TOpenedPdf opened(Close(pdf, 3, "/Root 1 0 R /Info << /Title (Potato) >>"));
  TSmartPDFReader& reader = opened.reader;
  ASSERT_EQ(reader.ErrorState(), 0);
  const std::int32_t before = reader.ObjectCount();
  reader.PrepareTrailer();
  ASSERT_EQ(reader.ObjectCount(), before + 1);
  const auto* info = PDFCast<TPDFIndRef>(reader.Trailer()->GetValue("Info", false));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ObjectNumber(), reader.ObjectCount());
  EXPECT_EQ(ObjectText(reader, reader.ObjectCount()), "<<\n/Title (Potato)\n>>\n");
  EXPECT_EQ(reader.Generation(reader.ObjectCount()), 0);
  EXPECT_EQ(NumberValueOf(reader.Trailer(), "Size"), reader.ObjectCount() + 1);
}

TEST(SmartPDFObjectsTest, GenerationsBeyondTheHighestReadAsTheHighest) {
  // A damaged cross-reference stream gives object 1 the generation 123456, which no table
  // entry of the output could carry.
  TRawPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const std::string rows = BigEndian(0, 1) + BigEndian(0, 4) + BigEndian(65535, 3) + BigEndian(1, 1) +
                           BigEndian(static_cast<std::uint64_t>(pdf.At(1)), 4) + BigEndian(123456, 3) +
                           BigEndian(1, 1) + BigEndian(static_cast<std::uint64_t>(pdf.At(2)), 4) +
                           BigEndian(0, 3);
  pdf.End(pdf.Obj(3, "<< /Type /XRef /Size 3 /W [1 4 3] /Root 1 0 R /Length " + std::to_string(rows.size()) +
                         " >>\nstream\n" + rows + "\nendstream"));
  TOpenedPdf opened(pdf.Bytes());
  ASSERT_EQ(opened.reader.ErrorState(), 0);
  EXPECT_EQ(opened.reader.Generation(1), 65535);
  EXPECT_EQ(opened.reader.Generation(2), 0);
}

}  // namespace
}  // namespace lq::test
