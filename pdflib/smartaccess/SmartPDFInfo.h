// TSmartPDFInfo: the direct pipeline's view of a source's security and
// structure; it opens encrypted sources, builds the new Encrypt
// dictionary and decrypts and encrypts each object copied from reader to writer.
#pragma once

#include <cstdint>
#include <memory>

#include "pdflib/crypto/Aes.h"
#include "pdflib/smartaccess/SmartPDFCrypt.h"
#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/structure/RaduzORUStructure.h"
#include "platform/ByteString.h"

namespace lq {

class TSmartPDFInfo {
 public:
  // Installs the reader's two callbacks, reads the source's Encrypt
  // dictionary and file identifier, creates the security handler and
  // authenticates the password with it. With analyse, and a source that is
  // not encrypted or that the password opens, also reads the outline (page
  // count) and the form fields. The reader must be usable and must outlive
  // this object, which removes its callbacks when it goes.
  TSmartPDFInfo(TSmartPDFReader& reader, bool analyse, ByteView password);
  ~TSmartPDFInfo();
  TSmartPDFInfo(const TSmartPDFInfo&) = delete;
  TSmartPDFInfo& operator=(const TSmartPDFInfo&) = delete;

  // Sets up the handler's keys for the new file, links the new dictionary
  // from the trailer as (objectNumber, 0), adds 1 to a numeric Size, and
  // returns the new Encrypt dictionary (made in the reader's pool). Strength
  // code 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256.
  TPDFDictionary* BuildEncryptDictionary(ByteView ownerPassword, ByteView userPassword,
                                         std::int32_t objectNumber, std::uint8_t upperNibble,
                                         std::uint8_t lowerNibble, std::uint8_t strengthCode);

  // Encrypts every string and stream of the object in place under the key
  // of (objectNumber, generation); a null object is ignored. Call after
  // BuildEncryptDictionary. Raises EObjectCryptError when there is no key.
  // Without streamData a stream's data stays as it is (a writer encrypts it on its way out)
  // while its dictionary's strings are encrypted.
  void EncryptObject(TPDFObject* object, std::int32_t objectNumber, std::int32_t generation,
                     bool streamData = true);
  // What EncryptObject makes of one string of that object, written over result (its memory
  // kept for the next string).
  void EncryptString(ByteView bytes, std::int32_t objectNumber, std::int32_t generation, ByteString& result);
  // Decrypts in place under key with the handler's cipher (the source's
  // until BuildEncryptDictionary); see DecryptPDFObject.
  void DecryptObject(ByteView key, TPDFObject* object);

  // Tries password on an encrypted source as owner, then as user, with a
  // handler of its own that keeps the source's keys after
  // BuildEncryptDictionary has set up the new ones. From then on object
  // streams are decrypted as they are loaded and DecryptSourceObject works.
  // True when it opens the source in either role.
  bool OpenSource(ByteView password);
  bool SourceOpenedAsOwner() const { return m_sourceOpenedAsOwner; }
  bool SourceOpenedAsUser() const { return m_sourceOpenedAsUser; }
  // The Encrypt dictionary is the standard handler in a form we can read.
  bool SourceReadable() const { return m_sourceReadable; }
  // Decrypts an object read from the source (not one taken out of an object
  // stream, which was decrypted whole) under the source's key of
  // (objectNumber, generation). Nothing unless OpenSource succeeded.
  void DecryptSourceObject(TPDFObject* object, std::int32_t objectNumber, std::int32_t generation);

  // 0 no Encrypt entry; 1 an Encrypt dictionary with a non-zero V; 2 one
  // whose V is missing or 0.
  std::uint8_t SourceState() const { return m_sourceState; }
  const SmartEncryptionParams& Params() const { return m_params; }
  const ByteString& Version() const { return m_version; }
  std::int32_t PageCount() const { return m_pageCount; }
  std::int32_t FormFieldCount() const { return m_formFieldCount; }
  TPDFDictionary* Root() const { return m_root; }
  TPDFIndRef* RootReference() const { return m_rootReference; }
  TPDFDictionary* Info() const { return m_info; }
  TPDFIndRef* InfoReference() const { return m_infoReference; }
  TPDFDictionary* Pages() const { return m_pages; }
  TPDFIndRef* PagesReference() const { return m_pagesReference; }
  // The source's Encrypt dictionary, then the new one once built.
  TPDFDictionary* EncryptDictionary() const { return m_encrypt; }
  TPDFDictionary* AcroForm() const { return m_acroForm; }
  TSmartPDFCrypt& Crypt() { return *m_crypt; }
  const TSmartPDFCrypt& Crypt() const { return *m_crypt; }

 private:
  void ReadEncryptDictionary();
  void ReadDocumentOutline();
  void ReadFormFields();
  // The first element of the newest trailer's ID array when it is a string;
  // empty otherwise.
  ByteString ReadFileIdentifier();
  // A value, following an indirect reference through the reader's cache.
  TPDFObject* Resolve(TPDFObject* value);

  std::int32_t m_pageCount = 0;
  TPDFDictionary* m_root = nullptr;
  TPDFIndRef* m_rootReference = nullptr;
  TPDFDictionary* m_info = nullptr;
  TPDFIndRef* m_infoReference = nullptr;
  TPDFDictionary* m_pages = nullptr;
  TPDFIndRef* m_pagesReference = nullptr;
  TPDFDictionary* m_encrypt = nullptr;
  TPDFDictionary* m_acroForm = nullptr;
  TSmartPDFReader& m_reader;
  ByteString m_version;
  std::uint8_t m_sourceState = kSourceNotEncrypted;
  SmartEncryptionParams m_params;
  std::int32_t m_formFieldCount = 0;
  std::unique_ptr<TSmartPDFCrypt> m_crypt;
  // The source's handler, once OpenSource succeeded.
  std::unique_ptr<TSmartPDFCrypt> m_sourceCrypt;
  // The AES set-up shared by every object of the file, source and output keys alike.
  TAesStringCipher m_cipher;
  // EncryptString's key, kept while strings of one object follow each other.
  SecretBytes m_stringKey;
  std::int32_t m_stringKeyNumber = -1;
  std::int32_t m_stringKeyGeneration = -1;
  bool m_sourceReadable = false;
  bool m_sourceOpenedAsOwner = false;
  bool m_sourceOpenedAsUser = false;
};

}  // namespace lq
