// One indirect object of a document: where its text lies and, once it has
// been asked for, the parsed object.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ByteString.h"

namespace lq {

class TPDFDocument;
class TPDFObject;

class TPDFIndObj {
 public:
  TPDFIndObj(TPDFDocument& document, std::int32_t objectNumber, std::int32_t generation)
      : m_document(&document), m_objectNumber(objectNumber), m_generation(generation) {}
  TPDFIndObj(const TPDFIndObj&) = delete;
  TPDFIndObj& operator=(const TPDFIndObj&) = delete;

  TPDFDocument& Document() const { return *m_document; }
  std::int32_t ObjectNumber() const { return m_objectNumber; }
  std::int32_t Generation() const { return m_generation; }

  // The byte range of the object's text in the file image.
  std::int64_t Start() const { return m_start; }
  std::int64_t Length() const { return m_length; }
  void SetRange(std::int64_t start, std::int64_t length) {
    m_start = start;
    m_length = length;
  }
  // Inside an object stream: that stream's object number and the slot index.
  bool Compressed() const { return m_compressed; }
  std::int32_t ObjectStreamNumber() const { return m_objectStreamNumber; }
  std::int32_t StreamIndex() const { return m_streamIndex; }
  void SetObjectStreamSlot(std::int32_t objectStreamNumber, std::int32_t index) {
    m_compressed = true;
    m_objectStreamNumber = objectStreamNumber;
    m_streamIndex = index;
  }

  // The object, parsed on first use and decrypted once when the document is
  // encrypted. Never fails: unreadable text gives a null object. nullptr only
  // while the object is being loaded (a reference to itself) or when loads
  // nest too deeply. The object belongs to the document's pool.
  TPDFObject* GetObject();
  // Parses the object's text now, replacing any object held.
  void Load();

  bool Loaded() const { return m_loaded; }
  // The object as held, without loading it.
  TPDFObject* HeldObject() const { return m_object; }
  // Holds object as this indirect object's value (loaded, no text in the file).
  void SetObject(TPDFObject* object);

  // True while the object is held unencrypted in memory.
  bool Processed() const { return m_processed; }
  void SetProcessed(bool processed) { m_processed = processed; }

  // A text held by the holder itself, used instead of the file image when set.
  const ByteString* OwnText() const { return m_ownText.get(); }
  void SetOwnText(ByteString text) { m_ownText = std::make_unique<ByteString>(std::move(text)); }

 private:
  friend class TPDFDocument;

  TPDFDocument* m_document;
  std::int32_t m_objectNumber;
  std::int32_t m_generation;
  std::int64_t m_start = 0;
  std::int64_t m_length = 0;
  bool m_compressed = false;
  std::int32_t m_objectStreamNumber = 0;
  std::int32_t m_streamIndex = 0;
  bool m_loaded = false;
  bool m_processed = false;
  TPDFObject* m_object = nullptr;
  std::unique_ptr<ByteString> m_ownText;
};

}  // namespace lq
