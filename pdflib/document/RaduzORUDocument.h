// The whole-document model: a PDF file loaded into memory with its objects
// parsed on first use, saved anew as one complete file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pdflib/crypto/SealingSink.h"
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/document/PDFIndObj.h"
#include "pdflib/document/PDFObjectStream.h"
#include "pdflib/document/PDFPageTree.h"
#include "pdflib/document/SortedUniqueIntegerList.h"
#include "pdflib/security/ObjectCrypt.h"
#include "pdflib/security/StandardSecurity.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

struct TEncryptParams;

// Results of TPDFDocument::LoadFromStream.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadWrongPassword = 1;
inline constexpr int kLoadNotPdf = 2;

// Object numbers above this are not taken from a file: it is the standard's
// limit on indirect objects, and it keeps a hostile cross-reference entry
// from making the saved table gigabytes long.
inline constexpr std::int32_t kMaxObjectNumber = 8'388'607;
// Generations above this do not fit a cross-reference table; such entries are not taken.
inline constexpr std::int32_t kMaxGeneration = 65'535;

// A new 16-byte file identifier: the MD5 digest of fresh random bytes and
// the current local date and time.
ByteString NewFileIdentifier();

// What TPDFDocument::EncryptionState reports.
inline constexpr std::uint8_t kDocumentNotEncrypted = 0;
inline constexpr std::uint8_t kDocumentEncrypted = 1;          // a standard handler dictionary we can use
inline constexpr std::uint8_t kDocumentEncryptedUnusable = 2;  // any other Encrypt entry

// Strength codes of the document model: 0 to 3 as the security handler's
// (RC4 40-bit, RC4 128-bit, AES-128, AES-256), and this one for RC4 with a
// key of 41 to 127 bits read from a source.
inline constexpr std::uint8_t kDocumentStrengthRc4Other = 5;

// The "Producer" and "Creator" of new documents.
inline constexpr char kLibraryIdentification[] = "Lockquill PDF library 1.3.6";

// One cross-reference entry accepted while loading.
struct TLoadEntry {
  std::int32_t objectNumber = 0;
  std::int32_t generation = 0;
  std::int64_t offset = 0;
  bool inUse = false;
  std::int32_t objectStreamNumber = 0;
  std::int32_t streamIndex = 0;
  bool compressed = false;
};

// What the document knows of its Encrypt dictionary.
struct TDocumentEncryptionState {
  bool present = false;  // the trailer has an Encrypt entry
  bool read = false;     // the entry has been examined since the last change
  std::int32_t length = 0;
  std::int32_t r = 0;
  std::int32_t v = 0;
  ByteString o;
  ByteString u;
  ByteString oe;
  ByteString ue;
  ByteString perms;
  std::int32_t p = 0;
  std::uint8_t aesKind = 0;  // 0 RC4, 1 AESV2, 2 AESV3
  std::int32_t encryptObjectNumber = 0;
  bool encryptMetadata = true;
  // What the crypt filters leave encrypted (strings, streams, metadata).
  TCryptCoverage coverage;
  std::uint8_t state = kDocumentNotEncrypted;  // the reading's verdict
};

// Work done and work in all of one step: bytes read while loading, objects
// written while saving.
using TDocumentProgress = std::function<void(std::int64_t done, std::int64_t total)>;

class TPDFDocument {
 public:
  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // Loading.

  // Reads the whole stream and loads it: kLoadOk, kLoadWrongPassword (the file
  // is encrypted and password opens it in neither role, or its page tree
  // cannot be found once opened) or kLoadNotPdf. Never
  // throws; after a failure the document is empty (Reset).
  int LoadFromStream(TRaduzORUStream& stream, const WideString& password);
  // The same, but the document keeps source open and reads objects from it
  // as they are needed instead of holding the whole file in memory. A source
  // with junk before its header is read whole as by LoadFromStream; one the
  // header check refuses is not read at all (kLoadNotPdf). A read
  // that fails later raises from the object access (and so fails a save).
  int LoadFromSource(std::unique_ptr<TRaduzORUStream> source, const WideString& password);
  // Frees every object and holder and leaves an empty document with an empty Trailer.
  void Reset();
  // Resets the document and gives it the content of a new one: version 1.4,
  // a catalog, a page tree with one empty US Letter page, an information
  // dictionary whose Producer and Creator are kLibraryIdentification and
  // whose CreationDate and ModDate are now, and a new file identifier.
  void MakeNewDocument();
  // Sets an entry of the information dictionary (made when missing) to a text string.
  void SetInfoText(ByteView key, ByteView text);
  // Sets the information dictionary's "ModDate" to the PDF date text of now.
  void SetModificationDate();

  // Called as loading reads the file (per kLoadChunkBytes, or in three
  // stages when it is read on demand) and as saving writes objects (per object). An exception it raises
  // abandons the step: loading fails as kLoadNotPdf, saving fails and leaves no file; the document stays
  // usable.
  void SetOnProgress(TDocumentProgress onProgress) { m_onProgress = std::move(onProgress); }
  static constexpr std::size_t kLoadChunkBytes = 1 << 20;

  // Saving.

  // Writes the document to fileName (UTF-16). The file is first written in
  // full under a temporary name in the same folder and then renamed over
  // fileName, so a failed save leaves fileName as it was (or absent). False on
  // any failure.
  bool SaveToFile(const WideString& fileName);
  // Writes the whole document at the stream's position; false when anything
  // failed (what was written stays in the stream).
  bool SaveToStream(TRaduzORUStream& stream);
  // Saves encrypt stream data and write on a second thread while objects are read and
  // printed (see TSealingSink); for when a processor core is spare. Off until set.
  void SetOutputWorker(bool worker) { m_outputWorker = worker; }

  // Objects.

  // The holder of objectNumber, or nullptr.
  TPDFIndObj* ObjectByNumber(std::int32_t objectNumber) const;
  // The holder's text: from the file image, or its slot of an object stream.
  ByteString ObjectText(const TPDFIndObj& holder);
  // Makes object the indirect object numbered one above the highest held,
  // generation 0, and sets the Trailer's "Size" to that number + 1.
  TPDFIndObj* AddObject(TPDFObject* object);
  // The Trailer's "Root"; created (and referred to) when it is not a dictionary.
  TPDFDictionary* CatalogDictionary();
  // The Trailer's "Info"; created (and referred to) when it is not a dictionary.
  TPDFDictionary* InfoDictionary();
  // "Pages" of the catalog when it is a dictionary, else nullptr.
  TPDFDictionary* PagesDictionary();

  int ObjectCount() const { return static_cast<int>(m_objects.size()); }
  TPDFIndObj* ObjectAt(int index) const { return m_objects[static_cast<std::size_t>(index)].get(); }

  // State.

  TPDFStructure& Pool() { return m_pool; }
  // The newest trailer; never nullptr outside loading.
  TPDFDictionary* Trailer() const { return m_trailer; }
  // The file image; empty when the source is read on demand (LoadFromSource).
  const ByteString& FileImage() const { return m_image.Data(); }
  std::int64_t FileSize() const { return m_fileSize; }
  const ByteString& Version() const { return m_version; }
  void SetVersion(ByteString version) { m_version = std::move(version); }
  TPDFPageTree& PageTree() { return m_pageTree; }
  // PageTree().PageCount() without holding the pages: a page the count
  // loads is freed again once counted (it is read again if wanted later),
  // so that counting a large document read on demand does not load it all.
  int CountPages();
  bool Linearized() const { return m_linearized; }
  // The source's cross-reference data could not be used and was rebuilt by scanning it.
  bool Recovered() const { return m_recovered; }
  const std::vector<TLoadEntry>& LoadEntries() const { return m_loadEntries; }
  const std::vector<std::int64_t>& SectionOffsets() const { return m_sectionOffsets; }
  std::int32_t HighestNumber() const { return m_highestNumber; }
  const TObjectStreamCache& ObjectStreams() const { return m_objectStreams; }

  // Encryption.

  bool OpenedAsUser() const { return m_openedAsUser; }
  bool OpenedAsOwner() const { return m_openedAsOwner; }
  bool UserPasswordEmpty() const { return m_userPasswordEmpty; }
  const WideString& Password() const { return m_password; }
  // The file key, from which every object's key is derived; empty until a
  // password opened the document or EncryptDocumentModel made one.
  ByteView FileKey() const { return m_fileKey.View(); }
  const TDocumentEncryptionState& EncryptionRecord() const { return m_encryption; }
  // kDocumentNotEncrypted, kDocumentEncrypted or kDocumentEncryptedUnusable.
  // Reads the Encrypt entry first when it has changed since the last reading.
  std::uint8_t EncryptionState();
  // Tries password (converted to Windows-1252) as user, then as owner
  // password; sets OpenedAsUser or OpenedAsOwner, Password and FileKey.
  // False, with both flags, Password and FileKey cleared, when neither passes.
  // A document without Encrypt entry opens with the empty password only.
  bool CheckDocumentPassword(const WideString& password);
  // Whether the password that opened an encrypted document opens it as
  // owner too: it passed the owner check, or it passed the user check and
  // is also the owner password.
  bool PasswordOpensAsOwner();
  // The object number of the Encrypt dictionary (0 when it is direct or absent).
  std::int32_t EncryptObjectNumber() const { return m_encryption.encryptObjectNumber; }

  // Marks a document without Encrypt entry, or an encrypted one whose
  // password opens it as owner (PasswordOpensAsOwner; every object is then
  // loaded and decrypted first), for encryption: computes P, the
  // file key and the Encrypt dictionary's values with the standard security
  // handler's algorithms, gives the trailer an ID when it has none usable,
  // and adds the new Encrypt dictionary as the object above the highest.
  // Every later save writes the objects encrypted and leaves them plain in
  // memory. Nibbles as BuildPermissionValue; strength code
  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256 (revision 5), 4
  // AES-256 (revision 6). An empty owner password stands for the user
  // password. False, with nothing changed, for a strength code above 4 or an
  // encrypted document not opened as owner.
  bool EncryptDocumentModel(ByteView ownerPassword, ByteView userPassword, std::uint8_t upperNibble,
                            std::uint8_t lowerNibble, std::uint8_t strengthCode);
  // Makes version ("d.d") the header version when it is the higher one.
  void RaiseVersion(ByteView version);
  // The strength code of the Encrypt dictionary read, or of the one being made.
  std::uint8_t StrengthCode() const { return m_strengthCode; }
  // P of the Encrypt dictionary made by EncryptDocumentModel.
  std::uint32_t PermissionValue() const { return m_permissionValue; }
  // The key of one object: empty for the Encrypt dictionary itself, the file
  // key under AES-256, Algorithm 1 of the standard handler otherwise.
  ByteString ObjectKey(std::int32_t objectNumber, std::int32_t generation);

 private:
  friend class TPDFIndObj;

  // Loading steps.
  // rebuild: cross-reference data that cannot be used is rebuilt by scanning the image.
  int Parse(const WideString& password, bool rebuild);
  // headerless: the file has no header, so its data is rebuilt by scanning whatever it says.
  bool ReadCrossReference(bool rebuild, bool headerless);
  // Reports loading progress from a source read on demand: stage 1 to 3 of three.
  void ReportSourceStage(int stage);
  void OnSection(std::int64_t offset);
  void OnEntry(std::int32_t objectNumber, std::int64_t field2, char kind, std::int32_t field3);
  void OnTrailer(const ByteString& text);
  void BuildObjects();
  void RebuildNumberIndex();
  void NeutraliseLinearization();
  // Clears everything but the file image.
  void ClearModel();

  // Object access.
  // Up to length bytes of the source at start (cut at its end). A view into
  // the image, into the read window, or into scratch; valid until the next
  // call unless the window is pinned (TWindowPin).
  ByteView SourceRange(std::int64_t start, std::int64_t length, ByteString& scratch);
  class TWindowPin;
  void LoadObject(TPDFIndObj& holder);
  // The text after the holder's "n g obj" header, when the header names the
  // holder; nothing otherwise (the object then reads as null).
  static std::optional<ByteView> ObjectBody(const TPDFIndObj& holder, ByteView text);
  // For an object held plain in its text and not loaded (so unchanged in the
  // model): appends to out what EncryptForWrite and printing would write for
  // it, made from its own text with only its strings encrypted, when it is a
  // dictionary in the form RewriteDictionaryStrings copies and no stream.
  // False, with out as it was, for anything else.
  bool AppendEncryptedText(const TPDFIndObj& holder, ByteString& out);
  ByteString CompressedObjectText(const TPDFIndObj& holder);
  // ObjectText without a copy where possible: a view into the image or the
  // holder's own text, or into scratch, which then holds the text.
  ByteView ObjectTextView(const TPDFIndObj& holder, ByteString& scratch);
  const TPDFObjectStream* LoadObjectStream(std::int32_t streamNumber, const TPDFIndObj& holder);
  TPDFObject* AttachStreamData(TPDFObject* object, ByteView text, std::size_t objectEnd);
  // Frees the holder's object, which nothing else may hold, and leaves the
  // holder unloaded with the given processed state: the next GetObject reads
  // the same object from its text again. Saving uses this so that a document
  // never holds all of its objects at once.
  void UnloadObject(TPDFIndObj& holder, bool processed);
  TPDFDictionary* DictionaryEntry(ByteView key);

  // Encryption steps.
  void ReadEncryptEntry();
  // The first element of the trailer's ID when it is a string, else empty.
  ByteString FileIdentifier();
  // The Encrypt dictionary's values as read, in the shared parameters' form.
  TEncryptParams EncryptParams() const;
  // FileIdentifier, after giving the trailer a new direct ID when it has no usable one.
  ByteString PrepareFileIdentifier();
  // The file key when password passes the user (or owner) check, else nothing.
  bool CheckPasswordRole(ByteView password, bool owner, SecretBytes& fileKey);
  void AddEncryptDictionary();
  // Loads (and so decrypts) every object of an encrypted source and empties
  // its old Encrypt dictionary, before the keys change.
  void HoldEverythingPlain();
  // Whether the cipher leaves this object as it is in both directions: an
  // XRef stream, or a Metadata stream when metadata is not encrypted.
  bool CipherSkips(const TPDFObject* object) const;

  // Per object: decrypt a freshly loaded object once; encrypt
  // an object just before it is written (false when it was not encrypted,
  // because it is not held plain) and restore it just after.
  void DecryptOnFirstUse(TPDFIndObj& holder);
  // With sealKey a stream's data is left plain and *sealKey set to the key it is to be
  // written under (empty when the data is not encrypted); RestoreAfterWrite then takes
  // sealed true.
  bool EncryptForWrite(TPDFIndObj& holder, ByteString* sealKey = nullptr);
  void RestoreAfterWrite(TPDFIndObj& holder, bool sealed = false);

  // Saving steps.
  void WriteDocument(TRaduzORUStream& stream);
  // Appends the holder's object to text, whose start stream may take: a
  // stream's data goes straight to stream, and text keeps what follows it.
  // Encrypts the object for writing (when encrypting; a stream's data on its way out through
  // sink) and restores or frees it after.
  // False, with nothing written, for an object no output carries (a cross-reference stream).
  bool WriteObjectText(TPDFIndObj& holder, bool encrypting, ByteString& text, TSealingSink& sink);

  TDocumentProgress m_onProgress;
  TMemoryStream m_image;  // the file image; a stream so the cross-reference reader can read it
  // The source read on demand instead of m_image, with windows of it read
  // ahead; while an object's text in a window is parsed, the windows are
  // pinned and nested reads go to their own buffers.
  std::unique_ptr<TRaduzORUStream> m_source;
  std::int64_t m_sourceSize = 0;
  // Two windows, so that reads alternating between two places (a page
  // tree's nodes near the start and its pages further on) do not read a
  // window each time; a read that neither holds replaces the one used less
  // recently.
  struct TSourceWindow {
    ByteString bytes;
    std::int64_t start = 0;
    std::size_t length = 0;  // bytes of bytes read from start
  };
  TSourceWindow m_windows[2];
  int m_lastWindow = 0;
  // The source is read ahead in windows of this size; longer objects are read on their own.
  static constexpr std::int64_t kSourceWindowBytes = std::int64_t{1} << 20;
  // How many bytes a window reads (at least the bytes asked for).
  std::int64_t m_readAhead = kSourceWindowBytes;
  int m_windowPins = 0;
  std::int64_t m_fileSize = 0;
  ByteString m_version;
  TPDFStructure m_pool;
  TPDFDictionary* m_trailer = nullptr;
  std::vector<TLoadEntry> m_loadEntries;
  TSortedUniqueIntegerList m_seenNumbers;
  std::vector<std::int64_t> m_sectionOffsets;
  std::int32_t m_highestNumber = 0;
  std::vector<std::unique_ptr<TPDFIndObj>> m_objects;
  std::vector<std::int32_t> m_indexNumbers;    // object numbers of m_objects, ascending
  std::vector<std::int32_t> m_indexPositions;  // each one's position in m_objects
  // Decoded object streams, least recently used dropped beyond a byte budget.
  TObjectStreamCache m_objectStreams{kDocumentObjectStreamBudgetBytes};
  TPDFPageTree m_pageTree;
  bool m_linearized = false;
  bool m_recovered = false;
  // The source has no header, so an object may start at its first byte.
  bool m_headerless = false;
  int m_loadDepth = 0;

  bool m_openedAsUser = false;
  bool m_openedAsOwner = false;
  bool m_userPasswordEmpty = false;
  WideString m_password;
  SecretBytes m_fileKey;  // also the base of every object key
  TDocumentEncryptionState m_encryption;
  // What EncryptDocumentModel was given and computed.
  SecretBytes m_ownerPassword;
  SecretBytes m_userPassword;
  std::uint8_t m_upperNibble = 0;
  std::uint8_t m_lowerNibble = 0;
  std::uint8_t m_strengthCode = 0;
  std::uint32_t m_permissionValue = 0;
  security::DictionaryValues m_values;
  // One AES set-up for every string and stream decrypted on loading and
  // encrypted on saving, rather than one each: setting up a context costs
  // more than encrypting a short string, and IVs come from a random block.
  TAesStringCipher m_cipher;
  // EncryptDocumentModel has run: the Encrypt dictionary is ours, and a
  // second marking is refused.
  bool m_marked = false;
  bool m_outputWorker = false;
};

}  // namespace lq
