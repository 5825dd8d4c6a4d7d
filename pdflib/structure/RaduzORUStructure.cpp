// The object pool: object bookkeeping, release rules and the object factories.
#include "pdflib/structure/RaduzORUStructure.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace lq {

namespace {

// Key names that every pool shares one name object for.
constexpr ByteView kSharedKeyNames =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents][BaseFont]"
    "[PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1][TrueType]"
    "[WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][RaduzORU]";

// RegisterObject tops up the slot list whenever fewer than kPoolLowWater spares remain: with 99
// spare, ReserveSlots(kPoolChunk) appends 901 null slots, leaving 1000 spare.
constexpr int kPoolLowWater = 100;
constexpr int kPoolChunk = 1000;
constexpr std::size_t kNodeBlockBytes = std::size_t{64} << 10;

// Under AddressSanitizer every object is an allocation of its own, so that
// a use after free is caught rather than hidden by a reused node.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseNodes = false;
#else
// When false, AllocateNode and ReturnNode skip the blocks and free lists and call operator new and
// delete for every object.
constexpr bool kReuseNodes = true;
#endif

// The size of the object's own node; every object class is final.
std::size_t NodeSize(const TPDFObject& object) {
  // NodeSize must give the same size that Make passed to AllocateNode (sizeof of the concrete
  // class), so that ReturnNode files the node under the same grain class it came from; any kind
  // not listed is sized as TPDFNull.
  switch (object.Kind()) {
    case TPDFBoolean::kKind:
      return sizeof(TPDFBoolean);
    case TPDFNumeric::kKind:
      return sizeof(TPDFNumeric);
    case TPDFString::kKind:
      return sizeof(TPDFString);
    case TPDFName::kKind:
      return sizeof(TPDFName);
    case TPDFArray::kKind:
      return sizeof(TPDFArray);
    case TPDFDictionary::kKind:
      return sizeof(TPDFDictionary);
    case TPDFStream::kKind:
      return sizeof(TPDFStream);
    case TPDFIndRef::kKind:
      return sizeof(TPDFIndRef);
    default:
      return sizeof(TPDFNull);
  }
}

}  // namespace

// The brackets make only whole entries match: "Page" finds "[Page]", but "Pag" finds nothing
// because "[Pag]" does not occur in the list.
bool IsSharedKeyName(ByteView text) {
  ByteString bracketed;
  bracketed.reserve(text.size() + 2);
  bracketed += '[';
  bracketed += text;
  bracketed += ']';
  return kSharedKeyNames.find(bracketed) != ByteView::npos;
}

TPDFStructure::TPDFStructure() {
  ClearPool();
}

TPDFStructure::~TPDFStructure() {
  FreeAll();
}

// Objects are destroyed first, while their nodes still exist. The free lists are emptied before
// the blocks go because their links point into those blocks. m_keyNames is cleared because the
// names it points to are gone.
void TPDFStructure::FreeAll() {
  const int live = ObjectCount();
  for (int i = 0; i < live; ++i)
    FreeNode(m_objects[static_cast<std::size_t>(i)]);
  m_objects.clear();
  m_spare = 0;
  m_keyNames.clear();
  for (TFreeNode*& list : m_freeNodes)
    list = nullptr;
  m_blocks.clear();
  m_blockCursor = nullptr;
  m_blockLeft = 0;
}

// Sizes are rounded up to 16-byte grains, and each grain count has its own free list. For example,
// 40 bytes is 3 grains, so it uses list 2 and a 48-byte node. Sizes over 128 bytes go to operator
// new. A fresh node is cut from the current 64 KiB block. When the block has too few bytes left, a
// new block is started and the old remainder stays unused.
void* TPDFStructure::AllocateNode(std::size_t size) {
  const std::size_t grains = (size + kNodeGrain - 1) / kNodeGrain;
  if (!kReuseNodes || grains == 0 || grains > kNodeClasses) return ::operator new(size);
  TFreeNode*& list = m_freeNodes[grains - 1];
  if (list != nullptr) {
    TFreeNode* node = list;
    list = node->next;
    return node;
  }
  // Every node taken from a block is a whole number of grains, so each node starts at a multiple
  // of 16 bytes from the start of its block.
  const std::size_t bytes = grains * kNodeGrain;
  if (m_blockLeft < bytes) {
    m_blocks.push_back(std::make_unique<std::byte[]>(kNodeBlockBytes));
    m_blockCursor = m_blocks.back().get();
    m_blockLeft = kNodeBlockBytes;
  }
  void* node = m_blockCursor;
  m_blockCursor += bytes;
  m_blockLeft -= bytes;
  return node;
}

// The size is read before the destructor runs, because NodeSize needs the object's Kind.
void TPDFStructure::FreeNode(TPDFObject* object) {
  const std::size_t size = NodeSize(*object);
  object->~TPDFObject();
  ReturnNode(object, size);
}

// The freed memory's first bytes become the free-list link. The size given here must be the one
// used at allocation, so that the same grain class is chosen.
void TPDFStructure::ReturnNode(void* memory, std::size_t size) {
  const std::size_t grains = (size + kNodeGrain - 1) / kNodeGrain;
  if (!kReuseNodes || grains == 0 || grains > kNodeClasses) {
    ::operator delete(memory);
    return;
  }
  auto* node = static_cast<TFreeNode*>(memory);
  node->next = m_freeNodes[grains - 1];
  m_freeNodes[grains - 1] = node;
}

void TPDFStructure::ClearPool() {
  m_numberFormat = "0.0000";
  m_numberDecimals = 4;
  m_multiLineDictionaries = true;
  FreeAll();
}

void TPDFStructure::ReserveSlots(int n) {
  if (m_spare < n) {
    m_objects.resize(m_objects.size() + static_cast<std::size_t>(n - m_spare), nullptr);
    m_spare = n;
  }
}

// The object goes into the first spare slot, at index ObjectCount. Growing the vector here may
// throw; Make handles that case.
void TPDFStructure::RegisterObject(TPDFObject* object) {
  if (m_spare < kPoolLowWater) ReserveSlots(kPoolChunk);
  m_objects[static_cast<std::size_t>(ObjectCount())] = object;
  --m_spare;
}

// If the constructor throws, the raw node is returned without running a destructor. If
// registration throws, the built object is destroyed and its node freed. In both cases the pool
// holds nothing of the failed object.
template <class T, class... Args>
T* TPDFStructure::Make(Args&&... args) {
  static_assert(alignof(T) <= kNodeGrain);
  void* memory = AllocateNode(sizeof(T));
  T* object = nullptr;
  try {
    object = new (memory) T(*this, std::forward<Args>(args)...);
  } catch (...) {
    ReturnNode(memory, sizeof(T));
    throw;
  }
  try {
    RegisterObject(object);
  } catch (...) {
    FreeNode(object);
    throw;
  }
  return object;
}

TPDFObject* TPDFStructure::ObjectAt(int index) const {
  if (index < 0 || index >= ObjectCount()) return nullptr;
  return m_objects[static_cast<std::size_t>(index)];
}

// The search runs from the newest end. Only direct holders are checked, through RefersTo on every
// live object. After the free, later entries move down one place to keep creation order, and the
// vacated last slot becomes a spare.
void TPDFStructure::ReleaseObject(TPDFObject* object) {
  if (object == nullptr) return;
  const int live = ObjectCount();
  int found = -1;
  for (int i = live - 1; i >= 0; --i) {
    if (m_objects[static_cast<std::size_t>(i)] == object) {
      found = i;
      break;
    }
  }
  if (found < 0) return;
  if (const auto* name = PDFCast<TPDFName>(object); name != nullptr && name->IsShared()) return;
  for (int i = 0; i < live; ++i) {
    if (m_objects[static_cast<std::size_t>(i)]->RefersTo(object)) return;
  }
  FreeNode(object);
  const auto first = m_objects.begin() + found;
  std::move(first + 1, m_objects.begin() + live, first);
  m_objects[static_cast<std::size_t>(live - 1)] = nullptr;
  ++m_spare;
}

void TPDFStructure::DiscardObjects(std::span<TPDFObject* const> objects) {
  // Each object is marked rather than looked up, which also frees one given twice only once.
  std::size_t left = 0;
  for (TPDFObject* object : objects) {
    // Null entries, objects of another pool and entries already marked (duplicates) are skipped,
    // so each object is counted and freed once.
    if (object == nullptr || object->m_owner != this || object->m_discarding) continue;
    if (const auto* name = PDFCast<TPDFName>(object); name != nullptr && name->IsShared()) continue;
    object->m_discarding = true;
    ++left;
  }
  if (left == 0) return;
  // Search from the newest end and stop once all are found, so that a value
  // parsed a moment ago costs its own size, not the pool's.
  const int live = ObjectCount();
  int lowest = live;
  for (int i = live - 1; i >= 0 && left > 0; --i) {
    TPDFObject*& slot = m_objects[static_cast<std::size_t>(i)];
    if (!slot->m_discarding) continue;
    FreeNode(slot);
    slot = nullptr;
    lowest = i;
    --left;
  }
  // Close the gaps, keeping creation order.
  int to = lowest;
  for (int from = lowest; from < live; ++from) {
    TPDFObject* object = m_objects[static_cast<std::size_t>(from)];
    if (object != nullptr) m_objects[static_cast<std::size_t>(to++)] = object;
  }
  for (int i = to; i < live; ++i)
    m_objects[static_cast<std::size_t>(i)] = nullptr;
  // Example: with 10 live objects where slots 7 and 9 were freed, lowest is 7. The object at 8
  // moves to 7, so to is 8. Slots 8 and 9 are nulled and two spares are added.
  m_spare += live - to;
}

// This is a linear scan over every live object, so its cost grows with the pool.
TPDFName* TPDFStructure::FindName(ByteView text) const {
  const int live = ObjectCount();
  for (int i = 0; i < live; ++i) {
    auto* name = PDFCast<TPDFName>(m_objects[static_cast<std::size_t>(i)]);
    if (name != nullptr && name->Value() == text) return name;
  }
  return nullptr;
}

TPDFBoolean* TPDFStructure::NewBoolean(bool value) {
  return Make<TPDFBoolean>(value);
}

TPDFNumeric* TPDFStructure::NewNumber(double value) {
  return Make<TPDFNumeric>(value);
}

TPDFString* TPDFStructure::NewString(ByteString value, TStringMode mode) {
  return Make<TPDFString>(std::move(value), mode);
}

TPDFName* TPDFStructure::NewName(ByteString text) {
  return Make<TPDFName>(std::move(text));
}

// A cached name is used only while its text still matches, since SetValue may have changed it.
// Otherwise any existing name with this text is adopted, even one made by NewName, and it becomes
// shared. Names not in the list are always new, but they too are marked shared and so are never
// released by the pool.
TPDFName* TPDFStructure::NewKeyName(ByteView text) {
  TPDFName* name = nullptr;
  if (IsSharedKeyName(text)) {
    ByteString key(text);
    if (auto it = m_keyNames.find(key); it != m_keyNames.end() && it->second->Value() == text) {
      name = it->second;
    } else {
      name = FindName(text);
      if (name == nullptr) name = NewName(key);
      m_keyNames[std::move(key)] = name;
    }
  } else {
    name = NewName(ByteString(text));
  }
  name->m_shared = true;
  return name;
}

TPDFArray* TPDFStructure::NewArray() {
  return Make<TPDFArray>();
}

// Each given item is appended by AddItem and not copied.
TPDFArray* TPDFStructure::NewArrayOf(std::span<TPDFObject* const> items) {
  TPDFArray* array = NewArray();
  array->m_items.reserve(items.size());
  for (TPDFObject* item : items)
    array->AddItem(item);
  return array;
}

// Each integer becomes a new TPDFNumeric holding it as a double.
TPDFArray* TPDFStructure::NewIntegerArray(std::span<const std::int32_t> values) {
  TPDFArray* array = NewArray();
  array->m_items.reserve(values.size());
  for (std::int32_t value : values)
    array->AddItem(NewNumber(value));
  return array;
}

TPDFArray* TPDFStructure::NewRealArray(std::span<const double> values) {
  TPDFArray* array = NewArray();
  array->m_items.reserve(values.size());
  for (double value : values)
    array->AddItem(NewNumber(value));
  return array;
}

TPDFDictionary* TPDFStructure::NewDictionary() {
  return Make<TPDFDictionary>();
}

// The dictionary is made before the stream, so it comes earlier in creation order. The stream is
// built empty, and SetData then sets Length and drops Filter in that new dictionary.
TPDFStream* TPDFStructure::NewStream(ByteString data) {
  TPDFStream* stream = Make<TPDFStream>(NewDictionary(), ByteString());
  stream->SetData(std::move(data));
  return stream;
}

TPDFStream* TPDFStructure::NewStreamFromParts(ByteString storedData, TPDFDictionary* dictionary) {
  if (dictionary == nullptr) dictionary = NewDictionary();
  return Make<TPDFStream>(dictionary, std::move(storedData));
}

TPDFIndRef* TPDFStructure::NewReference(std::int32_t objectNumber, std::int32_t generation) {
  return Make<TPDFIndRef>(objectNumber, generation);
}

TPDFNull* TPDFStructure::NewNull() {
  return Make<TPDFNull>();
}

// The consumed count from ParseTextAt is discarded.
TPDFObject* TPDFStructure::ParseText(ByteView text) {
  std::size_t consumed = 0;
  return ParseTextAt(text, consumed);
}

}  // namespace lq
