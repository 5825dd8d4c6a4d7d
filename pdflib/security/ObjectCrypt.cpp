// The object-by-object encryption walk.
#include "pdflib/security/ObjectCrypt.h"

#include <memory>
#include <unordered_set>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/Rc4.h"

namespace lq {

namespace {

// A signature's Contents holds the signature bytes over the file as
// written; the standard keeps it unencrypted and readers take it as it is,
// so encrypting it would destroy the signature for every reader.
bool IsSignatureDictionary(const TPDFDictionary& dictionary) {
  return dictionary.GetTypeName() == "Sig" && dictionary.GetValue("ByteRange", false) != nullptr;
}

struct TCryptWalk {
  ByteView Key;
  bool Aes = false;
  bool Encrypt = true;
  TCryptCoverage Coverage;
  TAesStringCipher* Cipher = nullptr;
  // A string or stream held twice within the object (a pool may share
  // values) is transformed once.
  std::unordered_set<const TPDFObject*> Done;

  ByteString Transform(ByteView data) const {
    if (Encrypt) return EncryptPDFBytes(data, Key, Aes, Cipher);
    if (!Aes) return Rc4Crypt(Key, data);
    return Cipher->Decrypt(Key, data);
  }

  bool SkipsStream(const TPDFStream& stream) const {
    if (Encrypt || stream.Dictionary() == nullptr) return false;
    const ByteString type = stream.Dictionary()->GetTypeName();
    return type == "XRef" || (type == "Metadata" && !Coverage.metadata);
  }

  void Walk(TPDFObject* object, int depth) {
    if (object == nullptr) return;
    if (depth > kMaxCryptNesting) throw EObjectCryptError("object nested too deeply to encrypt");
    switch (object->Kind()) {
      case TPDFString::kKind: {
        auto* string = static_cast<TPDFString*>(object);
        if (!Coverage.strings || !Done.insert(object).second) break;
        string->SetValue(Transform(string->Value()));
        break;
      }
      case TPDFStream::kKind: {
        auto* stream = static_cast<TPDFStream*>(object);
        if (SkipsStream(*stream) || !Done.insert(object).second) break;
        // Strings in the dictionary of a stream left plain are still strings.
        if (Coverage.streams) stream->SetRawData(Transform(stream->Data()));
        Walk(stream->Dictionary(), depth + 1);
        break;
      }
      case TPDFDictionary::kKind: {
        const auto* dictionary = static_cast<const TPDFDictionary*>(object);
        const bool signature = IsSignatureDictionary(*dictionary);
        for (int i = 0; i < dictionary->EntryCount(); ++i) {
          const TPDFDictionary::TEntry entry = dictionary->GetEntry(i);
          if (signature && entry.key->Value() == "Contents" && entry.value->Kind() == TPDFString::kKind)
            continue;
          Walk(entry.value, depth + 1);
        }
        break;
      }
      case TPDFArray::kKind: {
        const auto* array = static_cast<const TPDFArray*>(object);
        for (int i = 0; i < array->ItemCount(); ++i)
          Walk(array->GetItem(i), depth + 1);
        break;
      }
      default:
        break;
    }
  }
};

void RunWalk(TPDFObject* object, ByteView key, bool aes, bool encrypt, const TCryptCoverage& coverage,
             TAesStringCipher* cipher) {
  std::unique_ptr<TAesStringCipher> own;
  if (aes && cipher == nullptr) {
    own = std::make_unique<TAesStringCipher>();
    cipher = own.get();
  }
  TCryptWalk walk{key, aes, encrypt, coverage, cipher, {}};
  walk.Walk(object, 0);
}

}  // namespace

void EncryptPDFObject(TPDFObject* object, ByteView key, bool aes, const TCryptCoverage& coverage,
                      TAesStringCipher* cipher) {
  if (object == nullptr) return;
  // Without a key RC4 would leave the bytes as they are: plain text in a
  // file that claims to be encrypted.
  if (key.empty()) throw EObjectCryptError("no encryption key");
  RunWalk(object, key, aes, true, coverage, cipher);
}

ByteString EncryptPDFBytes(ByteView data, ByteView key, bool aes, TAesStringCipher* cipher) {
  ByteString out;
  EncryptPDFBytesInto(data, key, aes, out, cipher);
  return out;
}

void EncryptPDFBytesInto(ByteView data, ByteView key, bool aes, ByteString& out, TAesStringCipher* cipher) {
  if (key.empty()) throw EObjectCryptError("no encryption key");
  if (!aes) {
    out.assign(data);
    Rc4CryptInPlace(key, out.data(), out.size());
  } else if (cipher != nullptr) {
    cipher->EncryptInto(key, data, out);
  } else {
    out = AesEncryptString(key, data);
  }
}

void DecryptPDFObject(TPDFObject* object, ByteView key, bool aes, const TCryptCoverage& coverage,
                      TAesStringCipher* cipher) {
  if (object == nullptr || key.empty()) return;
  RunWalk(object, key, aes, false, coverage, cipher);
}

}  // namespace lq
