// PDF objects, the object pool that owns them, their text form and the object parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ByteString.h"

namespace lq {

class TPDFStructure;
class TPDFName;
class TPDFIndRef;
class TPDFObjectStream;  // the document model's decoded object-stream cache
class TPDFParser;

// Containers nested deeper than this are not read: a hostile file with a
// million "[" would otherwise exhaust the stack. The parse then stops there and
// every open container ends with what it has read so far.
inline constexpr int kMaxNesting = 500;

// How a string writes itself: literal "(...)" or hexadecimal "<...>".
enum class TStringMode : std::uint8_t { Literal = 0, Hex = 1 };

// Root of the PDF object family. Every object is made by the factories of a
// TPDFStructure, belongs to it and is freed only by it; everybody else holds
// plain pointers that must not outlive the pool.
class TPDFObject {
 public:
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;

  // Appends the object's PDF text to out (LF line ends only).
  virtual void ToText(ByteString& out) const = 0;
  // The object's PDF text as a new string.
  ByteString ToText() const;

  // Asks the pool to free this object; containers first offer their children.
  // An object that any live object still holds is kept.
  virtual void Release();
  // Adds delta to the object number of every reference in this value.
  virtual void ShiftObjectNumbers(std::int32_t delta);
  // True when this container holds object directly (not recursively).
  virtual bool RefersTo(const TPDFObject* object) const;

  // Kind letter: 'B', 'n', 's', 'N', 'A', 'D', 'S', 'I', '0'.
  char Kind() const { return m_kind; }
  TPDFStructure& Owner() const { return *m_owner; }

  // Marks this object as the indirect object (number, generation). Only the
  // document model uses this; it never changes the object's text.
  void MakeIndirect(std::int32_t objectNumber, std::int32_t generation);
  bool IsIndirect() const { return m_indirect; }
  std::int32_t IndirectObjectNumber() const { return m_objectNumber; }
  std::int32_t IndirectGeneration() const { return m_generation; }

 protected:
  TPDFObject(TPDFStructure& owner, char kind) : m_owner(&owner), m_kind(kind) {}
  virtual ~TPDFObject() = default;

 private:
  friend class TPDFStructure;

  TPDFStructure* m_owner;
  bool m_indirect = false;
  bool m_discarding = false;  // picked by DiscardObjects, which is freeing it
  std::int32_t m_objectNumber = 0;
  std::int32_t m_generation = 0;
  char m_kind;
};

// Class test: object as T, or nullptr when it is none or of another class.
template <class T>
T* PDFCast(TPDFObject* object) {
  return object != nullptr && object->Kind() == T::kKind ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* PDFCast(const TPDFObject* object) {
  return object != nullptr && object->Kind() == T::kKind ? static_cast<const T*>(object) : nullptr;
}

class TPDFBoolean final : public TPDFObject {
 public:
  static constexpr char kKind = 'B';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  bool Value() const { return m_value; }
  void SetValue(bool value) { m_value = value; }

 private:
  friend class TPDFStructure;
  TPDFBoolean(TPDFStructure& owner, bool value) : TPDFObject(owner, kKind), m_value(value) {}
  bool m_value;
};

// Integers and reals alike: a number is written by its value alone.
class TPDFNumeric final : public TPDFObject {
 public:
  static constexpr char kKind = 'n';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  double Value() const { return m_value; }
  void SetValue(double value) { m_value = value; }
  // Rounded to nearest, halves to even; clamped to the int32 range (NaN gives 0).
  std::int32_t AsInteger() const;

 private:
  friend class TPDFStructure;
  TPDFNumeric(TPDFStructure& owner, double value) : TPDFObject(owner, kKind), m_value(value) {}
  double m_value;
};

class TPDFString final : public TPDFObject {
 public:
  static constexpr char kKind = 's';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  const ByteString& Value() const { return m_value; }
  // Replaces the bytes; the string mode is kept.
  void SetValue(ByteString value) { m_value = std::move(value); }
  TStringMode Mode() const { return m_mode; }
  void SetMode(TStringMode mode) { m_mode = mode; }

 private:
  friend class TPDFStructure;
  TPDFString(TPDFStructure& owner, ByteString value, TStringMode mode)
      : TPDFObject(owner, kKind), m_value(std::move(value)), m_mode(mode) {}
  ByteString m_value;
  TStringMode m_mode;
};

// A name, held decoded and without its leading slash.
class TPDFName final : public TPDFObject {
 public:
  static constexpr char kKind = 'N';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  const ByteString& Value() const { return m_value; }
  void SetValue(ByteString value) { m_value = std::move(value); }
  // Shared names (made by NewKeyName) are never released by the pool.
  bool IsShared() const { return m_shared; }

 private:
  friend class TPDFStructure;
  TPDFName(TPDFStructure& owner, ByteString value) : TPDFObject(owner, kKind), m_value(std::move(value)) {}
  ByteString m_value;
  bool m_shared = false;
};

class TPDFArray final : public TPDFObject {
 public:
  static constexpr char kKind = 'A';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool RefersTo(const TPDFObject* object) const override;

  // Appends object (a spare slot is used first).
  void AddItem(TPDFObject* object);
  int ItemCount() const { return static_cast<int>(m_items.size()) - m_spare; }
  // The item at index, or nullptr out of range.
  TPDFObject* GetItem(int index) const;
  // Offers the old item to the pool's ReleaseObject, then stores object. Out of range: nothing.
  void ReplaceItem(int index, TPDFObject* object);
  // Makes sure at least n spare slots exist.
  void ReserveSlots(int n);
  int SpareCount() const { return m_spare; }

 private:
  friend class TPDFStructure;
  explicit TPDFArray(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
  std::vector<TPDFObject*> m_items;  // live items first, then m_spare empty slots
  int m_spare = 0;
};

class TPDFDictionary final : public TPDFObject {
 public:
  static constexpr char kKind = 'D';
  struct TEntry {
    TPDFName* key = nullptr;
    TPDFObject* value = nullptr;
  };

  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool RefersTo(const TPDFObject* object) const override;

  // Overwrites key and value of the entry with the same key text in place (the
  // old ones are not released), or appends the pair. A null key is ignored.
  void SetEntry(TPDFName* key, TPDFObject* value);
  // SetEntry with the pool's NewKeyName(key); ignored when value is this dictionary.
  void SetValue(ByteView key, TPDFObject* value);
  // Index of the first entry with this key text, or -1.
  int IndexOfKey(ByteView key) const;
  int EntryCount() const { return static_cast<int>(m_entries.size()); }
  // The entry at index; both nullptr out of range.
  TEntry GetEntry(int index) const;
  // The value of key, or nullptr. With resolve, a reference is replaced by what
  // it resolves to (nullptr when the pool has no resolver).
  TPDFObject* GetValue(ByteView key, bool resolve) const;
  // The value of key (resolved) as AsInteger when it is a number, else def.
  std::int32_t GetInteger(ByteView key, std::int32_t def) const;
  // The text of the "Type" value when it is a name (not resolved), else empty.
  ByteString GetTypeName() const;
  // Drops the entry; nothing is released.
  void DeleteEntry(ByteView key);
  // Offers the entry's objects to the pool for release, then drops the entry.
  void RemoveKey(ByteView key);
  // Offers every key and value to the pool for release and empties the table.
  void ClearEntries();
  // Copies the source's entries. Within one pool the same objects become held
  // by both; from another pool the source is copied deeply through its text.
  void Assign(const TPDFDictionary& source);

 private:
  friend class TPDFStructure;
  friend class TPDFParser;
  explicit TPDFDictionary(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
  std::vector<TEntry> m_entries;
};

class TPDFStream final : public TPDFObject {
 public:
  static constexpr char kKind = 'S';
  using TPDFObject::ToText;
  // TextBeforeData, the data, then kTextAfterData.
  void ToText(ByteString& out) const override;
  // Appends the stream's text up to its data (the dictionary and the
  // stream keyword), so that a writer can pass large data on without
  // copying it into the text.
  void TextBeforeData(ByteString& out) const;
  static constexpr char kTextAfterData[] = "\nendstream";
  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  // True for the stream's own dictionary and for whatever that dictionary holds.
  bool RefersTo(const TPDFObject* object) const override;

  TPDFDictionary* Dictionary() const { return m_dictionary; }
  // Stores dictionary (same pool), then offers the old one for release.
  void SetDictionary(TPDFDictionary* dictionary);
  // The bytes exactly as stored in the file: encoded, and encrypted where the file is.
  const ByteString& Data() const { return m_data; }
  // Hands the bytes over without a copy, leaving the data empty and Length as it was, for a
  // writer that sends them on and sets Length itself.
  ByteString TakeData() { return std::exchange(m_data, ByteString()); }
  // Stores the bytes as they are and sets Length to their count (an indirect
  // Length becomes a direct number).
  void SetRawData(ByteString data);
  // Stores plain, unencoded bytes: SetRawData, then RemoveKey("Filter").
  void SetData(ByteString data);
  // The data with the dictionary's filters applied; the stream is unchanged.
  ByteString GetDecodedData() const;

  // Not owned: the document model caches a decoded object stream here.
  TPDFObjectStream* AttachedObject() const { return m_attached; }
  void SetAttachedObject(TPDFObjectStream* attached) { m_attached = attached; }

 private:
  friend class TPDFStructure;
  TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary, ByteString data)
      : TPDFObject(owner, kKind), m_dictionary(dictionary), m_data(std::move(data)) {}
  TPDFDictionary* m_dictionary;
  ByteString m_data;
  TPDFObjectStream* m_attached = nullptr;
};

class TPDFIndRef final : public TPDFObject {
 public:
  static constexpr char kKind = 'I';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;
  void ShiftObjectNumbers(std::int32_t delta) override;

  std::int32_t ObjectNumber() const { return m_objectNumber; }
  std::int32_t Generation() const { return m_generation; }
  void SetObjectNumber(std::int32_t objectNumber) { m_objectNumber = objectNumber; }
  void SetGeneration(std::int32_t generation) { m_generation = generation; }
  // The object through the pool's resolver, or nullptr (no resolver, or not found).
  TPDFObject* Resolve() const;

 private:
  friend class TPDFStructure;
  TPDFIndRef(TPDFStructure& owner, std::int32_t objectNumber, std::int32_t generation)
      : TPDFObject(owner, kKind), m_generation(generation), m_objectNumber(objectNumber) {}
  std::int32_t m_generation;
  std::int32_t m_objectNumber;
};

class TPDFNull final : public TPDFObject {
 public:
  static constexpr char kKind = '0';
  using TPDFObject::ToText;
  void ToText(ByteString& out) const override;

 private:
  friend class TPDFStructure;
  explicit TPDFNull(TPDFStructure& owner) : TPDFObject(owner, kKind) {}
};

// Looks up the object a reference names; returns nullptr when there is none.
using TResolveReference =
    std::function<TPDFObject*(TPDFIndRef& reference, std::int32_t objectNumber, std::int32_t generation)>;
// Gives object an object number and generation (used by font code only).
using TNumberObject = std::function<void(TPDFStructure& sender, TPDFObject* object,
                                         std::int32_t& objectNumber, std::int32_t& generation)>;

// The object pool: makes, owns and frees every PDF object. Live objects are kept
// in creation order. One thread at a time.
class TPDFStructure {
 public:
  TPDFStructure();
  ~TPDFStructure();
  TPDFStructure(const TPDFStructure&) = delete;
  TPDFStructure& operator=(const TPDFStructure&) = delete;

  // Frees every object and restores the text settings (4 decimals, multi-line dictionaries).
  void ClearPool();
  // Makes sure at least n spare slots exist.
  void ReserveSlots(int n);
  // Live objects: every key, value and item counts, not only top-level values.
  int ObjectCount() const { return static_cast<int>(m_objects.size()) - m_spare; }
  int SpareCount() const { return m_spare; }
  // The live object at index in creation order, or nullptr out of range.
  TPDFObject* ObjectAt(int index) const;
  // Frees object unless it is not in this pool, is a shared name, or some live
  // object still holds it. Scans the whole pool: not for hot paths.
  void ReleaseObject(TPDFObject* object);
  // Frees these objects at once without asking whether anything holds them:
  // the caller guarantees nothing does. Shared names and objects of another
  // pool are kept. Cheap when the objects are among the newest, as those of
  // a value just parsed are.
  void DiscardObjects(std::span<TPDFObject* const> objects);
  // The first live name, in creation order, with this text; nullptr if none.
  TPDFName* FindName(ByteView text) const;

  TPDFBoolean* NewBoolean(bool value);
  TPDFNumeric* NewNumber(double value);
  TPDFString* NewString(ByteString value, TStringMode mode = TStringMode::Literal);
  TPDFName* NewName(ByteString text);
  // A shared name: frequent keys reuse one existing name of this pool.
  TPDFName* NewKeyName(ByteView text);
  TPDFArray* NewArray();
  TPDFArray* NewArrayOf(std::span<TPDFObject* const> items);
  TPDFArray* NewIntegerArray(std::span<const std::int32_t> values);
  TPDFArray* NewRealArray(std::span<const double> values);
  TPDFDictionary* NewDictionary();
  // A new stream holding data unencoded (Length set, no Filter).
  TPDFStream* NewStream(ByteString data);
  // A stream of the given dictionary (a new empty one when nullptr) and stored
  // bytes, both as they are; Length is not touched.
  TPDFStream* NewStreamFromParts(ByteString storedData, TPDFDictionary* dictionary);
  TPDFIndRef* NewReference(std::int32_t objectNumber, std::int32_t generation);
  TPDFNull* NewNull();

  // Reads one PDF value from the start of text (leading whitespace and comments
  // are skipped) into this pool. Never fails: unreadable input gives a new null
  // object. consumed is the number of bytes up to just after the value (0 when
  // the text is empty or the parse failed).
  TPDFObject* ParseTextAt(ByteView text, std::size_t& consumed);
  TPDFObject* ParseText(ByteView text);

  const TResolveReference& ResolveReference() const { return m_resolveReference; }
  void SetResolveReference(TResolveReference resolver) { m_resolveReference = std::move(resolver); }
  const TNumberObject& NumberObject() const { return m_numberObject; }
  void SetNumberObject(TNumberObject numberObject) { m_numberObject = std::move(numberObject); }

  bool MultiLineDictionaries() const { return m_multiLineDictionaries; }
  void SetMultiLineDictionaries(bool on) { m_multiLineDictionaries = on; }
  const ByteString& NumberFormat() const { return m_numberFormat; }
  int NumberDecimals() const { return m_numberDecimals; }

 private:
  template <class T, class... Args>
  T* Make(Args&&... args);
  void RegisterObject(TPDFObject* object);
  void FreeAll();
  // Objects live in blocks of the pool, and a freed object's memory is kept
  // for the next one of its size: parsing and freeing millions of small
  // objects then costs no allocator calls per object.
  void* AllocateNode(std::size_t size);
  void FreeNode(TPDFObject* object);
  // Memory of size bytes from AllocateNode, holding no object any more.
  void ReturnNode(void* memory, std::size_t size);

  static constexpr std::size_t kNodeGrain = 16;
  static constexpr std::size_t kNodeClasses = 8;  // sizes up to 128 bytes
  struct TFreeNode {
    TFreeNode* next;
  };
  TFreeNode* m_freeNodes[kNodeClasses] = {};
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::byte* m_blockCursor = nullptr;
  std::size_t m_blockLeft = 0;

  int m_spare = 0;
  std::vector<TPDFObject*> m_objects;  // live objects first, then m_spare empty slots
  TResolveReference m_resolveReference;
  TNumberObject m_numberObject;
  bool m_multiLineDictionaries = true;
  ByteString m_numberFormat;
  int m_numberDecimals = 4;
  // NewKeyName's answers for the listed key names, so that it does not scan a
  // large pool on every call. Shared names are never freed, so entries stay valid.
  std::unordered_map<ByteString, TPDFName*> m_keyNames;
};

// True when "[" + text + "]" occurs in the list of key names that a pool shares.
bool IsSharedKeyName(ByteView text);

// Converts a number token: digits, at most one ".", "-" only first; anything else gives 0.
// At most 9 fraction digits count.
double StrToReal(ByteView token);

// Appends value with at most decimals fraction digits, trailing zeros and point
// dropped, no exponent ("612", "-3.1416", "0").
// With kShortestDecimals, as many decimals as it takes to read back the same value.
inline constexpr int kShortestDecimals = -1;
void AppendPDFNumber(ByteString& out, double value, int decimals = 4);

// Appends the text of a string of these bytes in the given form, as TPDFString writes it.
void AppendPDFString(ByteString& out, ByteView value, TStringMode mode);

// What RewriteDictionaryStrings does with the strings and top-level entries it meets.
struct TStringRewrite {
  // Writes into result (empty, its memory kept from the string before) the bytes a string
  // becomes, given its bytes as read; written in the string's own form. Unset, strings are
  // copied as they are.
  std::function<void(ByteView bytes, ByteString& result)> String;
  // Called (when set) with the key and the value's text of each top-level entry.
  std::function<void(ByteView key, ByteView value)> TopEntry;
  // Working space (when set) kept from one call to the next, so that a copy of many objects
  // does not allocate it anew for each.
  struct TBuffers {
    ByteString Bytes;
    ByteString Result;
  };
  TBuffers* Buffers = nullptr;
};

// Copies the dictionary at the start of text (after whitespace) into out byte for byte,
// except that every string is replaced as rewrite.String says, and sets consumed to the
// bytes up to just after it. Takes only a form that every reader, ParseTextAt included,
// reads alike: keys unique within their dictionary, names without "#" escapes or bytes
// outside 33 to 126, plain decimal numbers of at most 15 digits (9 after the point),
// references of two unsigned integers, true, false, null, closed strings (hexadecimal ones
// of digits and whitespace only), no comments, nesting at most kMaxRewriteNesting deep and
// no ByteRange name (a signature's strings follow other rules). Returns false for
// anything else; out then holds a partial copy.
inline constexpr int kMaxRewriteNesting = 32;
bool RewriteDictionaryStrings(ByteView text, const TStringRewrite& rewrite, ByteString& out,
                              std::size_t& consumed);

}  // namespace lq
