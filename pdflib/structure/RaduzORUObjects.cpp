// Operations of the PDF objects: release, renumbering, dictionary, array and stream access.
#include <cmath>
#include <limits>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

// RoundToInt32 saturates: NaN gives 0, 3e9 gives INT32_MAX, and 2.5 gives 2 (halves go to even).
std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  const double rounded = std::nearbyint(value);
  // The comparisons are made on the double before the cast, because converting an out-of-range
  // double to int32 is undefined.
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

ByteString TPDFObject::ToText() const {
  ByteString out;
  ToText(out);
  return out;
}

void TPDFObject::Release() {
  // The object goes back to its owning pool; containers and streams override this to release their
  // parts first.
  m_owner->ReleaseObject(this);
}

// The base does nothing; references renumber themselves, and containers and streams pass the shift
// on to their parts.
void TPDFObject::ShiftObjectNumbers(std::int32_t) {}

bool TPDFObject::RefersTo(const TPDFObject*) const {
  return false;
}

void TPDFObject::MakeIndirect(std::int32_t objectNumber, std::int32_t generation) {
  m_indirect = true;
  m_objectNumber = objectNumber;
  m_generation = generation;
}

std::int32_t TPDFNumeric::AsInteger() const {
  return RoundToInt32(m_value);
}

// ---- references

void TPDFIndRef::ShiftObjectNumbers(std::int32_t delta) {
  // The sum is done in unsigned arithmetic, so a large delta wraps around instead of overflowing a
  // signed int.
  m_objectNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_objectNumber) +
                                             static_cast<std::uint32_t>(delta));
}

TPDFObject* TPDFIndRef::Resolve() const {
  const TResolveReference& resolver = Owner().ResolveReference();
  // Without a resolver set on the pool, every reference resolves to nullptr.
  if (!resolver) return nullptr;
  return resolver(const_cast<TPDFIndRef&>(*this), m_objectNumber, m_generation);
}

// ---- arrays

void TPDFArray::Release() {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i)
    Owner().ReleaseObject(m_items[static_cast<std::size_t>(i)]);
  TPDFObject::Release();
}

void TPDFArray::ShiftObjectNumbers(std::int32_t delta) {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    if (TPDFObject* item = m_items[static_cast<std::size_t>(i)]) item->ShiftObjectNumbers(delta);
  }
}

bool TPDFArray::RefersTo(const TPDFObject* object) const {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    // Only direct items are compared, by pointer; items nested inside them are not searched.
    if (m_items[static_cast<std::size_t>(i)] == object) return true;
  }
  return false;
}

void TPDFArray::AddItem(TPDFObject* object) {
  // The first reserved slot, at index ItemCount(), is filled before the vector grows.
  if (m_spare > 0) {
    m_items[static_cast<std::size_t>(ItemCount())] = object;
    --m_spare;
  } else {
    m_items.push_back(object);
  }
}

TPDFObject* TPDFArray::GetItem(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(index)];
}

void TPDFArray::ReplaceItem(int index, TPDFObject* object) {
  if (index < 0 || index >= ItemCount()) return;
  Owner().ReleaseObject(m_items[static_cast<std::size_t>(index)]);
  m_items[static_cast<std::size_t>(index)] = object;
}

void TPDFArray::ReserveSlots(int n) {
  if (m_spare < n) {
    // The vector grows only by the shortfall, so exactly n reserved slots remain: with 2 spare and
    // n = 5 it appends 3 null slots. A call with n not above the spare count does nothing.
    m_items.resize(m_items.size() + static_cast<std::size_t>(n - m_spare), nullptr);
    m_spare = n;
  }
}

// ---- dictionaries

void TPDFDictionary::Release() {
  // Index loop: the table is not changed by releasing, but stay safe if it is.
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const TEntry entry = m_entries[i];
    if (entry.key != nullptr) entry.key->Release();
    if (entry.value != nullptr) entry.value->Release();
  }
  TPDFObject::Release();
}

void TPDFDictionary::ShiftObjectNumbers(std::int32_t delta) {
  for (const TEntry& entry : m_entries) {
    // Keys are names and hold no object numbers, so only values are shifted.
    if (entry.value != nullptr) entry.value->ShiftObjectNumbers(delta);
  }
}

bool TPDFDictionary::RefersTo(const TPDFObject* object) const {
  for (const TEntry& entry : m_entries) {
    if (entry.key == object || entry.value == object) return true;
  }
  return false;
}

int TPDFDictionary::IndexOfKey(ByteView key) const {
  const int count = EntryCount();
  for (int i = 0; i < count; ++i) {
    const TPDFName* name = m_entries[static_cast<std::size_t>(i)].key;
    // The search is linear and returns the first match; entries with a null key never match.
    if (name != nullptr && name->Value() == key) return i;
  }
  return -1;
}

void TPDFDictionary::SetEntry(TPDFName* key, TPDFObject* value) {
  if (key == nullptr) return;
  const int index = IndexOfKey(key->Value());
  if (index >= 0) {
    // An existing key keeps its position; the old key and value are overwritten without being
    // released.
    m_entries[static_cast<std::size_t>(index)] = TEntry{key, value};
  } else {
    m_entries.push_back(TEntry{key, value});
  }
}

void TPDFDictionary::SetValue(ByteView key, TPDFObject* value) {
  // A dictionary is never stored as its own value.
  if (value == this) return;
  SetEntry(Owner().NewKeyName(key), value);
}

TPDFDictionary::TEntry TPDFDictionary::GetEntry(int index) const {
  if (index < 0 || index >= EntryCount()) return TEntry{};
  return m_entries[static_cast<std::size_t>(index)];
}

TPDFObject* TPDFDictionary::GetValue(ByteView key, bool resolve) const {
  const int index = IndexOfKey(key);
  if (index < 0) return nullptr;
  TPDFObject* value = m_entries[static_cast<std::size_t>(index)].value;
  if (resolve) {
    // Only one level of reference is followed; if the value is not a reference it is returned as
    // it is.
    if (const auto* reference = PDFCast<TPDFIndRef>(value)) return reference->Resolve();
  }
  return value;
}

std::int32_t TPDFDictionary::GetInteger(ByteView key, std::int32_t def) const {
  // A numeric value goes through AsInteger and so saturates to int32; a missing key or a
  // non-number gives def.
  if (const auto* number = PDFCast<TPDFNumeric>(GetValue(key, true))) return number->AsInteger();
  return def;
}

ByteString TPDFDictionary::GetTypeName() const {
  // Type is read without resolving, so a Type given as a reference yields an empty name.
  if (const auto* name = PDFCast<TPDFName>(GetValue("Type", false))) return name->Value();
  return ByteString();
}

void TPDFDictionary::DeleteEntry(ByteView key) {
  const int index = IndexOfKey(key);
  // DeleteEntry only drops the entry; its key and value are not released.
  if (index >= 0) m_entries.erase(m_entries.begin() + index);
}

void TPDFDictionary::RemoveKey(ByteView key) {
  const int index = IndexOfKey(key);
  if (index < 0) return;
  const TEntry entry = m_entries[static_cast<std::size_t>(index)];
  // Of the values, only dictionaries and arrays are released here; other values are left to the
  // pool.
  if (entry.value != nullptr &&
      (entry.value->Kind() == TPDFDictionary::kKind || entry.value->Kind() == TPDFArray::kKind)) {
    entry.value->Release();
  }
  // Shared key names are kept, since other dictionaries may hold the same name object.
  if (!IsSharedKeyName(key)) Owner().ReleaseObject(entry.key);
  // Releasing never changes this table (we still hold the entry), but look the
  // key up again rather than trust the old index.
  DeleteEntry(key);
}

void TPDFDictionary::ClearEntries() {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const TEntry entry = m_entries[i];
    Owner().ReleaseObject(entry.key);
    Owner().ReleaseObject(entry.value);
  }
  m_entries.clear();
}

void TPDFDictionary::Assign(const TPDFDictionary& source) {
  if (&source == this) return;
  if (&source.Owner() == &Owner()) {
    // In the same pool the entry pointers are shared with the source, not deep-copied.
    m_entries = source.m_entries;
    return;
  }
  // From another pool the source is printed and parsed again, so that the new objects belong to
  // this dictionary's own pool. If the parse does not give a dictionary, the entries are left
  // unchanged.
  const auto* copy = PDFCast<TPDFDictionary>(Owner().ParseText(source.ToText()));
  if (copy != nullptr) m_entries = copy->m_entries;
}

// ---- streams

void TPDFStream::Release() {
  if (m_dictionary != nullptr) m_dictionary->Release();
  TPDFObject::Release();
}

void TPDFStream::ShiftObjectNumbers(std::int32_t delta) {
  if (m_dictionary != nullptr) m_dictionary->ShiftObjectNumbers(delta);
}

bool TPDFStream::RefersTo(const TPDFObject* object) const {
  // The stream holds its own dictionary: counting it keeps the pool from
  // freeing a dictionary that a surviving stream still points at.
  if (m_dictionary == nullptr) return false;
  return object == m_dictionary || m_dictionary->RefersTo(object);
}

void TPDFStream::SetDictionary(TPDFDictionary* dictionary) {
  TPDFDictionary* old = m_dictionary;
  m_dictionary = dictionary;
  // The old dictionary is released only when it is a different object, so setting the same one
  // again keeps it alive.
  if (old != dictionary) Owner().ReleaseObject(old);
}

void TPDFStream::SetRawData(ByteString data) {
  m_data = std::move(data);
  if (m_dictionary == nullptr) {
    m_dictionary = Owner().NewDictionary();
  }
  const double length = static_cast<double>(m_data.size());
  // A direct Length number is updated in place; a missing or referenced Length gets a new direct
  // number.
  if (auto* number = PDFCast<TPDFNumeric>(m_dictionary->GetValue("Length", false))) {
    number->SetValue(length);
  } else {
    m_dictionary->SetValue("Length", Owner().NewNumber(length));
  }
}

void TPDFStream::SetData(ByteString data) {
  SetRawData(std::move(data));
  // SetRawData keeps any Filter, for data that is still encoded; SetData then drops it, so the
  // data given here is read as stored.
  m_dictionary->RemoveKey("Filter");
}

}  // namespace lq
