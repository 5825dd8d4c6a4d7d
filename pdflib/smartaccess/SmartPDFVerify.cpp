// Reading an encrypted output back: structure, Encrypt dictionary,
// passwords, permissions and page count, each checked independently of how
// the output was written.
#include "pdflib/smartaccess/SmartPDFVerify.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdflib/security/Password.h"
#include "pdflib/smartaccess/SmartPDFInfo.h"
#include "pdflib/structure/PdfSyntax.h"
#include "pdflib/structure/StartXRef.h"

namespace lq {

namespace {

// The scratch pool of the page walk is renewed past this many objects, so a
// large page tree costs no more memory than a small one.
constexpr int kMaxWalkPoolObjects = 1000;

// A number as the 32 bits it stands for (P is often written unsigned);
// nothing when the object is not a whole number.
std::optional<std::int32_t> Int32Of(const TPDFObject* object) {
  const auto* number = PDFCast<TPDFNumeric>(object);
  if (number == nullptr || !std::isfinite(number->Value())) return std::nullopt;
  const double value = number->Value();
  if (value != std::floor(value) || value >= 4294967296.0 || value < -2147483648.0) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

bool IsName(const TPDFObject* object, ByteView name) {
  const auto* value = PDFCast<TPDFName>(object);
  return value != nullptr && value->Value() == name;
}

bool IsNumber(const TPDFObject* object, std::int32_t expected) {
  const std::optional<std::int32_t> value = Int32Of(object);
  return value && *value == expected;
}

std::size_t StringLength(const TPDFObject* object) {
  const auto* value = PDFCast<TPDFString>(object);
  return value != nullptr ? value->Value().size() : 0;
}

// Our writers put the header at byte 0, one classic table that "startxref"
// names exactly, "%%EOF" at the end, and every object where its entry says.
// A reader that had to repair anything, or an entry that points elsewhere,
// means the file was not written as intended.
bool StructureSound(TSmartPDFReader& reader, TRaduzORUStream& stream) {
  // An output we wrote needs neither a repair nor a rebuild by scanning; either would hide
  // a table that other readers may read otherwise.
  if (reader.ErrorState() != 0 || reader.Repaired() || reader.Recovered() || reader.Trailers().size() != 1)
    return false;
  if (ReadRange(stream, 0, 5) != "%PDF-") return false;
  const std::int64_t size = stream.Size();
  if (ReadRange(stream, size - 16, 16).find("%%EOF") == ByteString::npos) return false;
  const std::int64_t start = FindStartXRef(stream);
  if (start <= 0 || ReadRange(stream, start, 4) != "xref") return false;
  for (std::int32_t n = 1; n <= reader.ObjectCount(); ++n) {
    const TXRefEntry* entry = reader.Entry(n);
    // The direct writer leaves numbers without an object out of its table.
    if (entry->Kind == 'f' || !entry->Filled) continue;
    if (entry->Kind != 'n') return false;
  }
  // The reader looked at every entry's header when it opened the file.
  return reader.EntriesExact();
}

TPDFDictionary* EncryptDictionaryOf(TSmartPDFReader& reader) {
  TPDFObject* value = reader.Trailer()->GetValue("Encrypt", false);
  if (const auto* reference = PDFCast<TPDFIndRef>(value))
    value = reader.GetCachedObject(reference->ObjectNumber());
  return PDFCast<TPDFDictionary>(value);
}

// Filter, V, R, Length and the crypt filter of each strength code, and the
// sizes of the values the handler computes.
bool EncryptDictionaryMatches(const TPDFDictionary& encrypt, std::uint8_t strength) {
  if (!IsName(encrypt.GetValue("Filter", false), "Standard")) return false;
  struct TExpected {
    std::int32_t v, r, length;
    const char* cfm;
    std::int32_t cfLength;
    std::size_t ouSize;
  };
  static constexpr TExpected kExpected[] = {
      {1, 2, 40, nullptr, 0, 32},   {2, 3, 128, nullptr, 0, 32},  {4, 4, 128, "AESV2", 16, 32},
      {5, 5, 256, "AESV3", 32, 48}, {5, 6, 256, "AESV3", 32, 48},
  };
  if (strength > kStrengthAes256R6) return false;
  const TExpected& want = kExpected[strength];
  if (!IsNumber(encrypt.GetValue("V", false), want.v) || !IsNumber(encrypt.GetValue("R", false), want.r))
    return false;
  const TPDFObject* length = encrypt.GetValue("Length", false);
  if (length != nullptr && !IsNumber(length, want.length)) return false;
  if (length == nullptr && strength != 0) return false;
  if (StringLength(encrypt.GetValue("O", false)) != want.ouSize ||
      StringLength(encrypt.GetValue("U", false)) != want.ouSize)
    return false;
  if (want.cfm == nullptr) return true;
  if (!IsName(encrypt.GetValue("StmF", false), "StdCF") || !IsName(encrypt.GetValue("StrF", false), "StdCF"))
    return false;
  const auto* filters = PDFCast<TPDFDictionary>(encrypt.GetValue("CF", false));
  const auto* standard =
      filters != nullptr ? PDFCast<TPDFDictionary>(filters->GetValue("StdCF", false)) : nullptr;
  if (standard == nullptr || !IsName(standard->GetValue("CFM", false), want.cfm)) return false;
  const TPDFObject* cfLength = standard->GetValue("Length", false);
  if (cfLength != nullptr && !IsNumber(cfLength, want.cfLength) && !IsNumber(cfLength, want.cfLength * 8))
    return false;
  if (IsAes256Strength(strength)) {
    return StringLength(encrypt.GetValue("OE", false)) == 32 &&
           StringLength(encrypt.GetValue("UE", false)) == 32 &&
           StringLength(encrypt.GetValue("Perms", false)) == 16;
  }
  return true;
}

bool FileIdentifierSound(TSmartPDFReader& reader) {
  const auto* id = PDFCast<TPDFArray>(reader.Trailer()->GetValue("ID", false));
  return id != nullptr && id->ItemCount() == 2 && PDFCast<TPDFString>(id->GetItem(0)) != nullptr &&
         PDFCast<TPDFString>(id->GetItem(1)) != nullptr;
}

// What the security handler says of the output's passwords.
struct TOutputPasswords {
  bool UserOpens = false;
  bool EmptyOpensAsUser = false;
  bool OwnerOpens = false;
  // Under AES-256: the P sealed in Perms under the file key the user password gave.
  std::optional<std::uint32_t> SealedP;
};

// Every use of the security handler is here, so that it can move without the
// checks around it changing.
TOutputPasswords CheckPasswords(TSmartPDFReader& reader, ByteView userPassword, ByteView ownerPassword) {
  TSmartPDFInfo info(reader, false, ByteView());
  TOutputPasswords check;
  if (info.SourceState() != kSourceEncrypted) return check;
  TSmartPDFCrypt& crypt = info.Crypt();
  check.UserOpens = crypt.CheckUserPassword(userPassword);
  if (check.UserOpens && crypt.StrengthCode() == kStrengthAes256)
    check.SealedP = security::PermissionValueFromPerms(crypt.FileKey(), info.Params().perms);
  check.EmptyOpensAsUser = crypt.CheckUserPassword(ByteView());
  check.OwnerOpens = crypt.CheckOwnerPassword(ownerPassword);
  return check;
}

// P as both encryptors make it: every permission bit set but those the
// nibbles deny. The direct path writes RC4 and AES-128 values as their low 16
// bits (65532 rather than -4); both forms give the same keys and rights.
bool PermissionValueMatches(std::int32_t p, const TVerifyRequest& request) {
  const std::uint32_t expected =
      TSmartPDFCrypt::BuildPermissionValue(request.HighNibble, request.LowNibble, request.Strength);
  const auto written = static_cast<std::uint32_t>(p);
  if (written == expected) return true;
  return !IsAes256Strength(request.Strength) && written == (expected & 0xFFFF);
}

// Where the walk gets a node by number: parsed into the given pool.
using TFetchNode = std::function<TPDFObject*(std::int32_t objectNumber, TPDFStructure& pool)>;

// Counts the leaves of a page tree, reading each node once.
class TPageWalk {
 public:
  explicit TPageWalk(TFetchNode fetch)
      : m_fetch(std::move(fetch)), m_pool(std::make_unique<TPDFStructure>()) {}

  std::int64_t Count(TPDFObject* top) {
    Visit(top, 0);
    while (!m_pending.empty()) {
      const TPending next = m_pending.back();
      m_pending.pop_back();
      if (m_pool->ObjectCount() > kMaxWalkPoolObjects) m_pool = std::make_unique<TPDFStructure>();
      VisitNode(m_fetch(next.Number, *m_pool), next.Depth);
    }
    return m_pages;
  }

 private:
  struct TPending {
    std::int32_t Number;
    int Depth;
  };

  void Visit(TPDFObject* value, int depth) {
    if (const auto* reference = PDFCast<TPDFIndRef>(value)) {
      if (m_visited.insert(reference->ObjectNumber()).second)
        m_pending.push_back({reference->ObjectNumber(), depth});
      return;
    }
    VisitNode(value, depth);
  }

  // A node is a page when its Type says so, or when a kid has neither Type nor Kids;
  // the root counts only when it says it is a page.
  void VisitNode(TPDFObject* object, int depth) {
    const auto* node = PDFCast<TPDFDictionary>(object);
    if (node == nullptr || depth > kMaxPageTreeDepth) return;
    const TPDFObject* type = node->GetValue("Type", false);
    TPDFObject* kidsValue = node->GetValue("Kids", false);
    if (const auto* reference = PDFCast<TPDFIndRef>(kidsValue))
      kidsValue = m_fetch(reference->ObjectNumber(), *m_pool);
    const auto* kids = PDFCast<TPDFArray>(kidsValue);
    if (IsName(type, "Page") || (depth > 0 && type == nullptr && kids == nullptr)) {
      ++m_pages;
      return;
    }
    if (kids == nullptr) return;
    // Pushed last to first so that they are read first to last: pages mostly lie in file
    // order, and reading forward keeps the stream's read buffer and the decoded object
    // streams in use.
    for (int i = kids->ItemCount() - 1; i >= 0; --i)
      Visit(kids->GetItem(i), depth + 1);
  }

  TFetchNode m_fetch;
  std::unique_ptr<TPDFStructure> m_pool;
  std::unordered_set<std::int32_t> m_visited;
  std::vector<TPending> m_pending;
  std::int64_t m_pages = 0;
};

}  // namespace

namespace {

// The root page node's /Count: 0 for an empty document, -1 when there is none.
std::int64_t DeclaredPageCount(TSmartPDFReader& reader) {
  TPDFDictionary* root = reader.TrailerDictionary("Root");
  if (root == nullptr) return -1;
  TPDFStructure pool;
  TPDFObject* pages = root->GetValue("Pages", false);
  if (const auto* reference = PDFCast<TPDFIndRef>(pages))
    pages = reader.GetObject(reference->ObjectNumber(), &pool);
  const auto* node = PDFCast<TPDFDictionary>(pages);
  if (node == nullptr) return -1;
  return NumberValue(node->GetValue("Count", false), -1);
}

}  // namespace

std::optional<std::int64_t> CountPages(TSmartPDFReader& reader) {
  if (reader.ErrorState() != 0) return std::nullopt;
  TPDFDictionary* root = reader.TrailerDictionary("Root");
  if (root == nullptr) return std::nullopt;
  TPDFObject* pages = root->GetValue("Pages", false);
  if (pages == nullptr) return std::nullopt;
  return TPageWalk([&reader](std::int32_t number, TPDFStructure& pool) {
           return ReadPageNode(reader, number, pool);
         })
      .Count(pages);
}

TPDFDictionary* PageNodeOutline(TPDFStructure& pool, ByteView typeText, ByteView kidsText) {
  TPDFDictionary* outline = pool.NewDictionary();
  if (!typeText.empty()) outline->SetValue("Type", pool.ParseText(typeText));
  if (!kidsText.empty()) outline->SetValue("Kids", pool.ParseText(kidsText));
  return outline;
}

bool PageNodeTexts(ByteView body, ByteView& typeText, ByteView& kidsText) {
  typeText = {};
  kidsText = {};
  TStringRewrite scan;
  scan.TopEntry = [&](ByteView key, ByteView value) {
    if (key == "Type") typeText = value;
    if (key == "Kids") kidsText = value;
  };
  ByteString copy;
  std::size_t consumed = 0;
  // What the reader would take for a stream's data goes the long way, as in the copy.
  return RewriteDictionaryStrings(body, scan, copy, consumed) &&
         body.find("stream", consumed) == ByteView::npos;
}

TPDFObject* ReadPageNode(TSmartPDFReader& reader, std::int32_t objectNumber, TPDFStructure& pool) {
  std::size_t start = 0;
  ByteString text = reader.ReadObjectSource(objectNumber, start);
  if (start >= text.size()) return nullptr;
  ByteView typeText;
  ByteView kidsText;
  if (PageNodeTexts(ByteView(text).substr(start), typeText, kidsText))
    return PageNodeOutline(pool, typeText, kidsText);
  return reader.ParseObjectText(std::move(text), pool, start);
}

void TPageTreeRecord::Record(std::int32_t objectNumber, const TPDFObject* object) {
  if (objectNumber < 1 || object == nullptr) return;
  const auto* dictionary = PDFCast<TPDFDictionary>(object);
  const auto* array = PDFCast<TPDFArray>(object);
  if (dictionary == nullptr && array == nullptr) return;
  std::uint8_t& flags = FlagsOf(objectNumber);
  // Only references and direct dictionaries in a Kids array lead anywhere; a direct
  // dictionary is not kept, so a record that met one cannot stand for the file.
  const auto keepItems = [&](const TPDFArray& items) {
    std::vector<std::int32_t>& numbers = m_items[objectNumber];
    numbers.clear();
    for (int i = 0; i < items.ItemCount(); ++i) {
      const TPDFObject* item = items.GetItem(i);
      if (const auto* reference = PDFCast<TPDFIndRef>(item))
        numbers.push_back(reference->ObjectNumber());
      else if (PDFCast<TPDFDictionary>(item) != nullptr)
        m_incomplete = true;
    }
  };
  if (array != nullptr) {
    flags = kArray;
    keepItems(*array);
    return;
  }
  flags = kDictionary;
  const TPDFObject* type = dictionary->GetValue("Type", false);
  if (IsName(type, "Page"))
    flags |= kTypePage;
  else if (type != nullptr)
    flags |= kTypeOther;
  const TPDFObject* kids = dictionary->GetValue("Kids", false);
  if (const auto* reference = PDFCast<TPDFIndRef>(kids)) {
    m_kidsReference[objectNumber] = reference->ObjectNumber();
  } else if (const auto* items = PDFCast<TPDFArray>(kids)) {
    flags |= kKidsArray;
    keepItems(*items);
  }
}

std::uint8_t& TPageTreeRecord::FlagsOf(std::int32_t objectNumber) {
  if (m_flags.size() <= static_cast<std::size_t>(objectNumber))
    m_flags.resize(std::max<std::size_t>(static_cast<std::size_t>(objectNumber) + 1, m_flags.size() * 2));
  return m_flags[static_cast<std::size_t>(objectNumber)];
}

void TPageTreeRecord::RecordText(std::int32_t objectNumber, ByteView typeText, ByteView kidsText,
                                 TPDFStructure& pool) {
  // Most objects have no Kids and a name or nothing for Type: their flags follow from the
  // text alone (a name in that strict form has no escapes, so "/Page" is the name Page),
  // without making an outline of each.
  if (objectNumber < 1 || !kidsText.empty() || (!typeText.empty() && typeText[0] != '/')) {
    Record(objectNumber, PageNodeOutline(pool, typeText, kidsText));
    return;
  }
  std::uint8_t flags = kDictionary;
  if (typeText == "/Page")
    flags |= kTypePage;
  else if (!typeText.empty())
    flags |= kTypeOther;
  FlagsOf(objectNumber) = flags;
}

TPDFObject* TPageTreeRecord::Rebuild(std::int32_t objectNumber, TPDFStructure& pool) const {
  if (objectNumber < 1 || static_cast<std::size_t>(objectNumber) >= m_flags.size()) return nullptr;
  const std::uint8_t flags = m_flags[static_cast<std::size_t>(objectNumber)];
  const auto items = [&]() {
    TPDFArray* array = pool.NewArray();
    if (const auto found = m_items.find(objectNumber); found != m_items.end())
      for (const std::int32_t number : found->second)
        array->AddItem(pool.NewReference(number, 0));
    return array;
  };
  if ((flags & kArray) != 0) return items();
  if ((flags & kDictionary) == 0) return nullptr;
  TPDFDictionary* dictionary = pool.NewDictionary();
  if ((flags & kTypePage) != 0) dictionary->SetValue("Type", pool.NewName("Page"));
  // Any other Type value only has to be present and not the name Page.
  if ((flags & kTypeOther) != 0) dictionary->SetValue("Type", pool.NewNull());
  if ((flags & kKidsArray) != 0) {
    dictionary->SetValue("Kids", items());
  } else if (const auto found = m_kidsReference.find(objectNumber); found != m_kidsReference.end()) {
    dictionary->SetValue("Kids", pool.NewReference(found->second, 0));
  }
  return dictionary;
}

std::optional<std::int64_t> TPageTreeRecord::CountPages(TPDFObject* pages) const {
  if (m_incomplete || pages == nullptr) return std::nullopt;
  // The walk reads a direct top node (and what it holds directly) as given; numbered
  // nodes come from the record.
  return TPageWalk([this](std::int32_t number, TPDFStructure& pool) { return Rebuild(number, pool); })
      .Count(pages);
}

TVerifyFailure VerifyEncryptedOutput(TRaduzORUStream& source, TRaduzORUStream& output,
                                     const TVerifyRequest& request) {
  std::int64_t outputPages = 0;
  {
    // The output's reader is gone before the source's opens: two entry tables at once
    // would raise the run's peak memory for files of millions of objects.
    TSmartPDFReader reader(output);
    if (!StructureSound(reader, output)) return TVerifyFailure::Structure;
    const TPDFDictionary* encrypt = EncryptDictionaryOf(reader);
    if (encrypt == nullptr || !EncryptDictionaryMatches(*encrypt, request.Strength))
      return TVerifyFailure::EncryptDictionary;
    const std::optional<std::int32_t> p = Int32Of(encrypt->GetValue("P", false));
    if (!p || !PermissionValueMatches(*p, request)) return TVerifyFailure::Permissions;
    if (!FileIdentifierSound(reader)) return TVerifyFailure::FileIdentifier;

    // The builders let an empty owner password stand for the user password.
    const ByteView owner = request.OwnerPassword.empty() ? request.UserPassword : request.OwnerPassword;
    const TOutputPasswords passwords = CheckPasswords(reader, request.UserPassword, owner);
    if (!passwords.UserOpens || (!request.UserPassword.empty() && passwords.EmptyOpensAsUser))
      return TVerifyFailure::UserPassword;
    if (!passwords.OwnerOpens) return TVerifyFailure::OwnerPassword;
    if (IsAes256Strength(request.Strength) && passwords.SealedP != static_cast<std::uint32_t>(*p))
      return TVerifyFailure::Permissions;

    const std::optional<std::int64_t> pages = CountPages(reader);
    // A document that is empty by its own account stays empty; one whose page tree claims
    // pages that cannot be found is a damaged source the output cannot stand for.
    if (!pages || (*pages == 0 && DeclaredPageCount(reader) != 0)) return TVerifyFailure::NoPages;
    outputPages = *pages;
  }
  if (request.SourcePagesAsRead == outputPages) return TVerifyFailure::None;
  TSmartPDFReader sourceReader(source);
  // Page tree dictionaries hold no strings that counting needs, but an
  // encrypted source's object streams are encrypted whole: opening it
  // decrypts them as they are loaded.
  std::optional<TSmartPDFInfo> sourceInfo;
  if (sourceReader.ErrorState() == 0 && sourceReader.Encrypted() && request.SourcePassword) {
    sourceInfo.emplace(sourceReader, false, ByteView());
    const SecretBytes password(
        PasswordForOpening(*request.SourcePassword, StrengthCodeOf(sourceInfo->Params())));
    sourceInfo->OpenSource(password.View());
  }
  const std::optional<std::int64_t> sourcePages = CountPages(sourceReader);
  if (!sourcePages && !request.SourcePagesAsRead) return TVerifyFailure::SourceUnreadable;
  return sourcePages == outputPages ? TVerifyFailure::None : TVerifyFailure::PageCount;
}

}  // namespace lq
