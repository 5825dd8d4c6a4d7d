// The fuzzed entry points: parser, decode filters, direct pipeline, document
// load-encrypt-save, and password checks with object decryption.
#include "fuzz/FuzzEntries.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/facade/RaduzORUDirect.h"
#include "pdflib/security/EncryptDictionary.h"
#include "pdflib/security/ObjectCrypt.h"
#include "pdflib/security/Permissions.h"
#include "pdflib/security/StandardSecurity.h"
#include "pdflib/structure/Filters.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/Streams.h"

namespace lq::fuzz {

namespace {

// Decoded output is cut far below the library's ceiling so that one input
// cannot take seconds or gigabytes; the cut itself is code under test.
constexpr std::size_t kFuzzMaxDecoded = std::size_t{1} << 22;

// Reads the input front to back; past its end every read gives zeros.
class TInputReader {
 public:
  explicit TInputReader(ByteView input) : m_input(input) {}
  std::uint8_t Byte() { return m_position < m_input.size() ? ByteAt(m_input, m_position++) : 0; }
  std::int32_t Int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | Byte();
    return static_cast<std::int32_t>(value);
  }
  ByteView Take(std::size_t count) {
    count = std::min(count, m_input.size() - m_position);
    const ByteView taken = m_input.substr(m_position, count);
    m_position += count;
    return taken;
  }
  ByteView Rest() { return Take(m_input.size() - m_position); }

 private:
  ByteView m_input;
  std::size_t m_position = 0;
};

[[noreturn]] void Fail(const char* what, ByteView detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%.*s\n", what,
               static_cast<int>(std::min<std::size_t>(detail.size(), 400)), detail.data());
  std::abort();
}

}  // namespace

void ParseObjects(ByteView input) {
  TPDFStructure pool;
  std::size_t offset = 0;
  // A bounded number of values keeps one input from running long.
  for (int count = 0; count < 64 && offset < input.size(); ++count) {
    std::size_t consumed = 0;
    TPDFObject* object = pool.ParseTextAt(input.substr(offset), consumed);
    if (consumed == 0) break;
    if (consumed > input.size() - offset) Fail("consumed past the end of the text", input.substr(offset));
    offset += consumed;
    // Printing is stable after one round: what we print reads back as the
    // same value, so it prints the same again. In a file a line end always
    // follows an object's text (a lone "/" ending the text is not a name).
    const ByteString text = object->ToText();
    TPDFStructure again;
    const ByteString reprinted = again.ParseText(text + "\n")->ToText();
    if (reprinted != text) Fail("printed text does not read back to itself", text);
  }
}

void DecodeFilters(ByteView input) {
  static constexpr std::array<const char*, 10> kNames = {"FlateDecode",   "Fl",   "LZWDecode",      "LZW",
                                                         "ASCII85Decode", "A85",  "ASCIIHexDecode", "AHx",
                                                         "DCTDecode",     "Crypt"};
  TInputReader reader(input);
  TPDFFilterList filters(reader.Byte() % 5);
  for (TPDFFilterItem& filter : filters) {
    const std::uint8_t name = reader.Byte();
    filter.Name = kNames[name % kNames.size()];
    filter.HasParms = (name & 0x80) != 0;
    if (filter.HasParms) {
      filter.Parms.Predictor = reader.Int32();
      filter.Parms.Colors = reader.Int32();
      filter.Parms.BitsPerComponent = reader.Int32();
      filter.Parms.Columns = reader.Int32();
      filter.Parms.EarlyChange = reader.Int32();
    }
  }
  const ByteView data = reader.Rest();
  const ByteString decoded = DecodeFilterChain(data, filters, kFuzzMaxDecoded);
  if (decoded.size() > kFuzzMaxDecoded) Fail("decoded past the ceiling", {});

  // The same data as a stream whose dictionary names the chain itself.
  if (data.starts_with("<<")) {
    TPDFStructure pool;
    std::size_t consumed = 0;
    if (auto* dictionary = PDFCast<TPDFDictionary>(pool.ParseTextAt(data, consumed))) {
      TPDFStream* stream = pool.NewStreamFromParts(ByteString(data.substr(consumed)), dictionary);
      if (DecodeStreamData(*stream, kFuzzMaxDecoded).size() > kFuzzMaxDecoded)
        Fail("decoded past the ceiling", {});
    }
  }
}

void EncryptDirectly(ByteView input) {
  // The last byte chooses the method, so that every file meets all four.
  const std::int32_t strength = input.empty() ? 0 : ByteAt(input, input.size() - 1) % 4;
  TMemoryStream source{ByteString(input)};
  TMemoryStream output;
  TDirectEncryptionRequest request;
  request.OwnerPassword = "owner";
  request.UserPassword = "user";
  request.HighNibble = 0x0F;
  request.LowNibble = 0x0C;
  request.Strength = strength;
  try {
    (void)EncryptDirect(source, output, request);
  } catch (const std::exception&) {
    // Raised errors are the caller's to report (the facade makes them a failure).
  }
}

void LoadEncryptSave(ByteView input) {
  const std::uint8_t strength = input.empty() ? 0 : ByteAt(input, input.size() - 1) % 4;
  TMemoryStream source{ByteString(input)};
  TPDFDocument document;
  // An encrypted source opens with its user password "user" when it has one.
  if (document.LoadFromStream(source, u"user") != kLoadOk) return;
  try {
    if (document.EncryptionState() == kDocumentNotEncrypted &&
        document.EncryptDocumentModel("owner", "user", 0x0F, 0x0C, strength)) {
      TMemoryStream output;
      (void)document.SaveToStream(output);
    }
  } catch (const std::exception&) {
    // As the facade does: a raised error fails the step.
  }
}

namespace {

struct TFixedHandler {
  TEncryptParams params;
  ByteString fileIdentifier;
};

// One Encrypt dictionary per strength code, made once with the owner
// password "owner" and the user password "user" and read back as a source's.
const std::array<TFixedHandler, 4>& FixedHandlers() {
  static const std::array<TFixedHandler, 4> handlers = [] {
    std::array<TFixedHandler, 4> made;
    for (std::int32_t code = 0; code < 4; ++code) {
      TFixedHandler& handler = made[static_cast<std::size_t>(code)];
      handler.fileIdentifier = ByteString(16, '\x5A');
      const std::uint32_t p = BuildPermissionValue(0x0F, 0x0C, static_cast<std::uint8_t>(code));
      const security::NewEncryptionValues values =
          security::ComputeNewEncryptionValues("owner", "user", p, code, handler.fileIdentifier);
      TPDFStructure pool;
      handler.params = ReadEncryptDictionary(BuildEncryptDictionary(pool, code, values.values, p)).params;
    }
    return made;
  }();
  return handlers;
}

void DecryptWith(ByteView fileKey, const TEncryptParams& params, std::int32_t objectNumber, ByteView data) {
  const bool aes = params.aes != 0;
  const ByteString key =
      params.r >= 5 ? ByteString(fileKey) : security::ObjectKeyFor(fileKey, objectNumber, 0, aes);
  TPDFStructure pool;
  TPDFArray* holder = pool.NewArray();
  holder->AddItem(pool.NewString(ByteString(data)));
  holder->AddItem(pool.NewStreamFromParts(ByteString(data), nullptr));
  DecryptPDFObject(holder, key, aes, CoverageOf(params));
}

}  // namespace

void AuthenticateAndDecrypt(ByteView input) {
  TInputReader reader(input);
  const std::uint8_t mode = reader.Byte();
  const ByteView password = reader.Take(reader.Byte() % 160);
  const std::int32_t objectNumber = reader.Int32();
  TEncryptParams params;
  ByteString fileIdentifier;
  ByteView data;
  if (mode & 0x80) {
    // A dictionary the input spells: the file identifier, then its text,
    // then the data.
    fileIdentifier = ByteString(reader.Take(reader.Byte() % 40));
    const ByteView text = reader.Rest();
    TPDFStructure pool;
    std::size_t consumed = 0;
    const TEncryptReading reading =
        ReadEncryptDictionary(PDFCast<TPDFDictionary>(pool.ParseTextAt(text, consumed)));
    if (reading.state != kEncryptStandard) return;
    params = reading.params;
    data = text.substr(consumed);
  } else {
    const TFixedHandler& handler = FixedHandlers()[mode % 4];
    params = handler.params;
    fileIdentifier = handler.fileIdentifier;
    data = reader.Rest();
  }
  const TPasswordCheck check = (mode & 0x40) ? CheckOwnerPassword(params, fileIdentifier, password)
                                             : CheckUserPassword(params, fileIdentifier, password);
  if (check.passed) DecryptWith(check.fileKey.View(), params, objectNumber, data);
  // Random passwords rarely pass: decrypt with the right key as well.
  if (!(mode & 0x80)) {
    const TPasswordCheck right = CheckUserPassword(params, fileIdentifier, "user");
    if (!right.passed) Fail("the fixed user password does not open its dictionary", {});
    DecryptWith(right.fileKey.View(), params, objectNumber, data);
  }
}

}  // namespace lq::fuzz
