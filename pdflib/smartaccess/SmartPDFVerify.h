// Reading an encrypted output back before it is reported: its structure, its
// Encrypt dictionary, its passwords, its permissions and its page count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// What an output was asked to be. Passwords are the bytes the encryptor was
// given (after the facade's conversion); an empty owner password stands for
// the user password. Nibbles as TSmartPDFCrypt::BuildPermissionValue.
struct TVerifyRequest {
  ByteView OwnerPassword;
  ByteView UserPassword;
  std::uint8_t Strength = 0;  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256 R5, 4 AES-256 R6
  std::uint8_t HighNibble = 0;
  std::uint8_t LowNibble = 0;
  // The source's page count as the encryptor's own reading found it: the whole-document
  // loader's (it rebuilds some damaged files the direct reader reads less of), or the direct
  // copy's TPageTreeRecord. An output that holds this many pages matches the source too;
  // another count sends the check to the source itself.
  std::optional<std::int64_t> SourcePagesAsRead;
  // The password that opened an encrypted source, so that its object streams can be read.
  std::optional<WideString> SourcePassword;
};

// The first check an output failed, in the order they run.
enum class TVerifyFailure {
  None,
  // The header, cross-reference table or an object's offset is not sound, or
  // reading it needed a repair.
  Structure,
  // No Encrypt dictionary, or not the one asked for (Filter, V, R, Length, crypt filter).
  EncryptDictionary,
  // P (or under AES-256 the P inside Perms) is not what the permissions ask for.
  Permissions,
  // The trailer's ID is not an array of two strings: the standard asks for one in every
  // encrypted file, and readers that find none start the RC4 and AES-128 keys from
  // nothing, so the passwords would not open the file for them.
  FileIdentifier,
  // The user password does not open the file (with the file identifier it carries), or an
  // empty password opens a file that has a user password.
  UserPassword,
  // The owner password does not open the file as owner.
  OwnerPassword,
  // The page tree holds no page although the document claims some.
  NoPages,
  // The page tree holds another number of pages than the source's.
  PageCount,
  // The source's pages could not be counted, and no count was given in the request.
  SourceUnreadable,
};

// Opens output with the direct reader and checks it against request and against
// source's page count (source read with the same reader). Reads only what the checks
// need: the table, the trailer, the Encrypt dictionary and the page tree nodes; no
// stream is decoded or decrypted. Stream errors pass to the caller as EStreamError.
TVerifyFailure VerifyEncryptedOutput(TRaduzORUStream& source, TRaduzORUStream& output,
                                     const TVerifyRequest& request);

// The number of pages reachable from the trailer's Root through Pages and Kids: each
// node is visited once (a Kids entry naming a node already seen is passed over) and at
// most kMaxPageTreeDepth levels deep; /Count is not trusted. Nothing when the reader is
// unusable or there is no page tree.
inline constexpr int kMaxPageTreeDepth = 256;
std::optional<std::int64_t> CountPages(TSmartPDFReader& reader);

// A dictionary of pool holding only what counting pages reads of a node: the Type and Kids
// values parsed from their texts (an empty text: no entry).
TPDFDictionary* PageNodeOutline(TPDFStructure& pool, ByteView typeText, ByteView kidsText);

// The texts of the top-level Type and Kids values of an object's text (empty: no entry),
// when the object is a dictionary in the strict form of RewriteDictionaryStrings and no
// stream follows it; false otherwise (such an object is parsed whole).
bool PageNodeTexts(ByteView body, ByteView& typeText, ByteView& kidsText);

// The node object number as counting pages needs it: a dictionary in the strict form of
// RewriteDictionaryStrings as its PageNodeOutline, anything else parsed whole; nullptr when
// absent.
TPDFObject* ReadPageNode(TSmartPDFReader& reader, std::int32_t objectNumber, TPDFStructure& pool);

// What counting pages looks at in each object of a file, taken while a copy
// reads them anyway, so that the copy's source need not be walked a second
// time when its output is read back: whether an object is a dictionary,
// whether its Type is the name Page or present at all, and the object numbers
// its Kids array (or the array object its Kids names) lists. A byte per
// object plus the Kids entries.
class TPageTreeRecord {
 public:
  // Records object objectNumber as read (nullptr: absent).
  void Record(std::int32_t objectNumber, const TPDFObject* object);
  // Records a dictionary object from the texts of its top-level Type and Kids values (empty:
  // no entry), as Record would its PageNodeOutline; pool is working space for the rare node
  // whose values must be parsed.
  void RecordText(std::int32_t objectNumber, ByteView typeText, ByteView kidsText, TPDFStructure& pool);
  // The count CountPages gives for a reader of the recorded file whose
  // catalog's Pages value is pages; nothing when the record cannot stand for
  // the file (a Kids array held a dictionary directly) or there is no Pages.
  std::optional<std::int64_t> CountPages(TPDFObject* pages) const;

 private:
  // The flags of a number, the list grown to hold it.
  std::uint8_t& FlagsOf(std::int32_t objectNumber);
  // Makes the recorded object in pool, holding only what the walk reads.
  TPDFObject* Rebuild(std::int32_t objectNumber, TPDFStructure& pool) const;

  enum : std::uint8_t { kDictionary = 1, kArray = 2, kTypePage = 4, kTypeOther = 8, kKidsArray = 16 };
  std::vector<std::uint8_t> m_flags;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> m_items;
  std::unordered_map<std::int32_t, std::int32_t> m_kidsReference;
  bool m_incomplete = false;
};

}  // namespace lq
