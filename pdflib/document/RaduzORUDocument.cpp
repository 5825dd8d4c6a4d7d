// The document's lifecycle, its number index and the objects every document has.
#include "pdflib/document/RaduzORUDocument.h"

#include <algorithm>

namespace lq {

// The two pool callbacks tie the pool to this document's holders, and Reset then leaves it empty
// with a fresh trailer.
TPDFDocument::TPDFDocument() {
  // Every reference in the model is followed on demand, so an object is
  // parsed the first time anything reaches it.
  m_pool.SetResolveReference([this](TPDFIndRef&, std::int32_t objectNumber, std::int32_t) -> TPDFObject* {
    // A number with no holder resolves to nullptr; otherwise GetObject parses the object on first
    // use.
    TPDFIndObj* holder = ObjectByNumber(objectNumber);
    return holder != nullptr ? holder->GetObject() : nullptr;
  });
  // Whenever the pool needs a number for an object, that object becomes a new indirect object of
  // the document through AddObject.
  m_pool.SetNumberObject(
      [this](TPDFStructure&, TPDFObject* object, std::int32_t& objectNumber, std::int32_t& generation) {
        const TPDFIndObj* holder = AddObject(object);
        objectNumber = holder->ObjectNumber();
        generation = holder->Generation();
      });
  Reset();
}

TPDFDocument::~TPDFDocument() = default;

// Holders are dropped before the pool is cleared, and the new trailer is made only after
// ClearPool, so it lives in the emptied pool.
void TPDFDocument::ClearModel() {
  m_objects.clear();
  m_indexNumbers.clear();
  m_indexPositions.clear();
  m_pool.ClearPool();
  m_objectStreams.Clear();
  m_trailer = m_pool.NewDictionary();
  m_loadEntries.clear();
  m_seenNumbers.Clear();
  m_sectionOffsets.clear();
  m_highestNumber = 0;
  m_pageTree = TPDFPageTree();
  m_linearized = false;
  m_recovered = false;
  m_headerless = false;
  m_loadDepth = 0;
  m_openedAsUser = false;
  m_openedAsOwner = false;
  m_userPasswordEmpty = false;
  m_password.clear();
  m_fileKey.Clear();
  m_encryption = TDocumentEncryptionState();
  m_ownerPassword.Clear();
  m_userPassword.Clear();
  m_upperNibble = 0;
  m_lowerNibble = 0;
  m_strengthCode = 0;
  m_permissionValue = 0;
  m_values = {};
  m_marked = false;
}

void TPDFDocument::Reset() {
  ClearModel();
  // Clearing alone keeps the capacity; shrink_to_fit also gives the old image's memory back.
  m_image.Data().clear();
  m_image.Data().shrink_to_fit();
  m_image.Seek(0);
  m_source.reset();
  m_sourceSize = 0;
  for (TSourceWindow& window : m_windows)
    window = TSourceWindow();
  m_lastWindow = 0;
  m_windowPins = 0;
  m_fileSize = 0;
  m_version.clear();
}

// Binary search over the sorted numbers. When a number is held twice, lower_bound finds the first,
// and every ordering RebuildNumberIndex uses keeps equal numbers in held order, so the earliest
// holder wins.
TPDFIndObj* TPDFDocument::ObjectByNumber(std::int32_t objectNumber) const {
  const auto it = std::lower_bound(m_indexNumbers.begin(), m_indexNumbers.end(), objectNumber);
  if (it == m_indexNumbers.end() || *it != objectNumber) return nullptr;
  const auto position = m_indexPositions[static_cast<std::size_t>(it - m_indexNumbers.begin())];
  return m_objects[static_cast<std::size_t>(position)].get();
}

// Keeps the held order when numbers never fall, counting-sorts when they are non-negative and
// dense, and stable-sorts otherwise. A first number below 0 makes ascending false because highest
// starts at 0.
void TPDFDocument::RebuildNumberIndex() {
  const std::size_t count = m_objects.size();
  std::vector<std::int32_t> order(count);
  std::int32_t highest = 0;
  bool ascending = true;
  bool negative = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t number = m_objects[i]->ObjectNumber();
    negative = negative || number < 0;
    ascending = ascending && number >= highest;
    highest = std::max(highest, number);
  }
  if (ascending) {
    for (std::size_t i = 0; i < count; ++i)
      order[i] = static_cast<std::int32_t>(i);
  } else if (!negative && static_cast<std::size_t>(highest) <= 4 * count + 1024) {
    // Numbers run densely from 1 (as in any sound file): counted into place,
    // in the order held for equal numbers, without a comparison sort.
    std::vector<std::int32_t> starts(static_cast<std::size_t>(highest) + 2, 0);
    // starts[n + 1] counts number n; the prefix sums then give each number's first slot. Numbers
    // 3, 1, 3 give starts[1] = 0 and starts[3] = 1, so order becomes 1, 0, 2.
    for (const auto& holder : m_objects)
      ++starts[static_cast<std::size_t>(holder->ObjectNumber()) + 1];
    for (std::size_t n = 1; n < starts.size(); ++n)
      starts[n] += starts[n - 1];
    for (std::size_t i = 0; i < count; ++i)
      order[static_cast<std::size_t>(starts[static_cast<std::size_t>(m_objects[i]->ObjectNumber())]++)] =
          static_cast<std::int32_t>(i);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      order[i] = static_cast<std::int32_t>(i);
    std::stable_sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
      return m_objects[static_cast<std::size_t>(a)]->ObjectNumber() <
             m_objects[static_cast<std::size_t>(b)]->ObjectNumber();
    });
  }
  // The numbers are read back through the new positions, so both index vectors stay the same
  // length and in step.
  m_indexNumbers.resize(order.size());
  m_indexPositions = std::move(order);
  for (std::size_t i = 0; i < m_indexPositions.size(); ++i)
    m_indexNumbers[i] = m_objects[static_cast<std::size_t>(m_indexPositions[i])]->ObjectNumber();
}

// A null object stands in for nullptr. The new number is the highest indexed one plus one, or 1
// when the index is empty, which relies on m_indexNumbers being sorted.
TPDFIndObj* TPDFDocument::AddObject(TPDFObject* object) {
  if (object == nullptr) object = m_pool.NewNull();
  if (m_trailer == nullptr) m_trailer = m_pool.NewDictionary();
  const std::int32_t objectNumber = (m_indexNumbers.empty() ? 0 : m_indexNumbers.back()) + 1;
  auto holder = std::make_unique<TPDFIndObj>(*this, objectNumber, 0);
  holder->SetObject(object);
  object->MakeIndirect(objectNumber, 0);

  // A Size that is missing or not a number is replaced; Size becomes the new number + 1, so adding
  // object 7 sets it to 8.
  auto* size = PDFCast<TPDFNumeric>(m_trailer->GetValue("Size", false));
  if (size == nullptr) {
    size = m_pool.NewNumber(1);
    m_trailer->SetValue("Size", size);
  }
  size->SetValue(static_cast<double>(objectNumber) + 1);

  // The new number is the highest, so the index stays sorted with it appended.
  m_indexNumbers.push_back(objectNumber);
  m_indexPositions.push_back(static_cast<std::int32_t>(m_objects.size()));
  m_objects.push_back(std::move(holder));
  return m_objects.back().get();
}

// The entry is resolved before the check; anything but a dictionary is overwritten by a reference
// to a new empty dictionary object.
TPDFDictionary* TPDFDocument::DictionaryEntry(ByteView key) {
  if (m_trailer == nullptr) m_trailer = m_pool.NewDictionary();
  if (auto* dictionary = PDFCast<TPDFDictionary>(m_trailer->GetValue(key, true)); dictionary != nullptr)
    return dictionary;
  TPDFDictionary* dictionary = m_pool.NewDictionary();
  const TPDFIndObj* holder = AddObject(dictionary);
  m_trailer->SetValue(key, m_pool.NewReference(holder->ObjectNumber(), holder->Generation()));
  return dictionary;
}

TPDFDictionary* TPDFDocument::CatalogDictionary() {
  return DictionaryEntry("Root");
}

TPDFDictionary* TPDFDocument::InfoDictionary() {
  return DictionaryEntry("Info");
}

// This can create the catalog, but never Pages: it gives nullptr when Pages is not a dictionary.
TPDFDictionary* TPDFDocument::PagesDictionary() {
  return PDFCast<TPDFDictionary>(CatalogDictionary()->GetValue("Pages", true));
}

}  // namespace lq
