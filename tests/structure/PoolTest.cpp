// The object pool's bookkeeping and release rules, and the dictionary, array and stream operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {
namespace {

// The first object brings in a chunk of 1000 slots, leaving 999 spare. After 901 objects 99
// remain. Below 100, the next object finds 1000 spare again and takes one, so 999 show.
// ReserveSlots(5000) then leaves exactly 5000 spare.
TEST(PoolTest, GrowsInChunks) {
  TPDFStructure pool;
  EXPECT_EQ(pool.ObjectCount(), 0);
  EXPECT_EQ(pool.SpareCount(), 0);
  pool.NewNull();
  EXPECT_EQ(pool.SpareCount(), 999);
  for (int i = 1; i < 901; ++i)
    pool.NewNull();
  EXPECT_EQ(pool.ObjectCount(), 901);
  EXPECT_EQ(pool.SpareCount(), 99);
  pool.NewNull();  // below 100 spare slots: another chunk
  EXPECT_EQ(pool.SpareCount(), 999);
  pool.ReserveSlots(5000);
  EXPECT_EQ(pool.SpareCount(), 5000);
  EXPECT_EQ(pool.ObjectCount(), 902);

  pool.SetMultiLineDictionaries(false);
  // ClearPool empties the pool and also restores the defaults: multi-line dictionaries, 4 decimals
  // and the "0.0000" format.
  pool.ClearPool();
  EXPECT_EQ(pool.ObjectCount(), 0);
  EXPECT_EQ(pool.SpareCount(), 0);
  EXPECT_TRUE(pool.MultiLineDictionaries());
  EXPECT_EQ(pool.NumberDecimals(), 4);
  EXPECT_EQ(pool.NumberFormat(), "0.0000");
}

TEST(PoolTest, CountsEveryNestedObject) {
  TPDFStructure pool;
  pool.ParseText("<< /Kids [1 0 R 2 0 R] >>");
  EXPECT_EQ(pool.ObjectCount(), 5);  // dictionary, key, array, two references
}

// ReleaseObject does nothing for an item of a live array, a shared name, another pool's object or
// nullptr.
TEST(PoolTest, ReleaseRules) {
  TPDFStructure pool;
  TPDFNumeric* a = pool.NewNumber(1);
  TPDFNumeric* held = pool.NewNumber(2);
  TPDFNumeric* c = pool.NewNumber(3);
  TPDFArray* array = pool.NewArray();
  array->AddItem(held);
  TPDFName* shared = pool.NewKeyName("Length");

  pool.ReleaseObject(held);  // an item of a live array stays
  EXPECT_EQ(pool.ObjectCount(), 5);
  pool.ReleaseObject(shared);  // shared names are never released
  EXPECT_EQ(pool.ObjectCount(), 5);
  TPDFStructure other;
  pool.ReleaseObject(other.NewNull());  // not in this pool
  pool.ReleaseObject(nullptr);
  EXPECT_EQ(pool.ObjectCount(), 5);

  pool.ReleaseObject(a);
  ASSERT_EQ(pool.ObjectCount(), 4);
  // 995 were spare with five objects. Freeing a returns its slot, so 996 are spare.
  EXPECT_EQ(pool.SpareCount(), 996);
  EXPECT_EQ(pool.ObjectAt(0), held);  // order is kept
  EXPECT_EQ(pool.ObjectAt(1), c);
  EXPECT_EQ(pool.ObjectAt(3), shared);
  EXPECT_EQ(pool.ObjectAt(4), nullptr);

  // Releasing the array frees it but not its item. The item goes only when it is asked for again.
  array->Release();  // the array goes; its item is free now but stays until asked
  EXPECT_EQ(pool.ObjectCount(), 3);
  pool.ReleaseObject(held);
  EXPECT_EQ(pool.ObjectCount(), 2);
}

// The pool holds 10 objects. ObjectAt(2) to ObjectAt(8) are the seven parsed ones, between first,
// shared and last.
TEST(PoolTest, DiscardObjectsFreesThoseGivenAndKeepsTheOrderOfTheRest) {
  TPDFStructure pool;
  TPDFNumeric* first = pool.NewNumber(1);
  TPDFName* shared = pool.NewKeyName("Length");
  TPDFObject* parsed = pool.ParseText("<< /A [1 2] /B (x) >>");  // dictionary, 2 keys, array, 2 items, string
  TPDFNumeric* last = pool.NewNumber(2);
  ASSERT_EQ(pool.ObjectCount(), 10);
  std::vector<TPDFObject*> doomed;
  for (int i = 2; i < 9; ++i)
    doomed.push_back(pool.ObjectAt(i));
  doomed.push_back(doomed.front());  // twice: freed once
  doomed.push_back(shared);          // shared names stay
  TPDFStructure other;
  doomed.push_back(other.NewNull());  // another pool's: left alone
  doomed.push_back(nullptr);
  pool.DiscardObjects(doomed);
  ASSERT_EQ(pool.ObjectCount(), 3);
  EXPECT_EQ(pool.ObjectAt(0), first);
  EXPECT_EQ(pool.ObjectAt(1), shared);
  EXPECT_EQ(pool.ObjectAt(2), last);
  EXPECT_EQ(pool.ObjectAt(3), nullptr);
  EXPECT_EQ(other.ObjectCount(), 1);
  EXPECT_NE(parsed, nullptr);
  // The freed slots are spare ones again.
  EXPECT_EQ(pool.ObjectCount() + pool.SpareCount(), 1000);
}

TEST(PoolTest, ReleasedStreamNeverLeavesADanglingDictionary) {
  TPDFStructure pool;
  TPDFStream* stream = pool.NewStream("abc");
  TPDFArray* holder = pool.NewArray();
  holder->AddItem(stream);
  // The array still holds the stream, so its text must come out whole.
  stream->Release();  // still held by the array: neither it nor its dictionary may go
  EXPECT_EQ(holder->ToText(), "[ <<\n/Length 3\n>>\nstream\nabc\nendstream ]");

  TPDFDictionary* replacement = pool.NewDictionary();
  const int before = pool.ObjectCount();
  stream->SetDictionary(replacement);
  EXPECT_EQ(stream->Dictionary(), replacement);
  EXPECT_EQ(pool.ObjectCount(), before - 1);  // the old dictionary was free and went
}

// NewKeyName reuses an existing name only when IsSharedKeyName accepts it, and marks that name
// shared, even one that came from the parser. Names not on that list get a new object on every
// call, still marked shared. The check matches whole names, so "Media" is not accepted though
// "MediaBox" is.
TEST(PoolTest, KeyNamesAreShared) {
  TPDFStructure pool;
  TPDFName* parsed = PDFCast<TPDFName>(pool.ParseText("/Type"));
  ASSERT_NE(parsed, nullptr);
  EXPECT_FALSE(parsed->IsShared());
  EXPECT_EQ(pool.FindName("Type"), parsed);
  EXPECT_EQ(pool.FindName("Nope"), nullptr);

  TPDFName* type = pool.NewKeyName("Type");  // listed: the existing name is reused
  EXPECT_EQ(type, parsed);
  EXPECT_TRUE(type->IsShared());
  TPDFName* length = pool.NewKeyName("Length");
  EXPECT_EQ(pool.NewKeyName("Length"), length);
  EXPECT_NE(pool.NewKeyName("Page"), pool.NewKeyName("Pages"));

  TPDFName* first = pool.NewKeyName("Custom");  // not listed: always a new name
  TPDFName* second = pool.NewKeyName("Custom");
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->IsShared());

  EXPECT_TRUE(IsSharedKeyName("MediaBox"));
  EXPECT_TRUE(IsSharedKeyName("RaduzORU"));
  EXPECT_FALSE(IsSharedKeyName("Media"));
  EXPECT_FALSE(IsSharedKeyName("Kids"));
}

TEST(PoolTest, DictionaryEntries) {
  TPDFStructure pool;
  TPDFDictionary* d = pool.NewDictionary();
  TPDFNumeric* one = pool.NewNumber(1);
  TPDFNumeric* two = pool.NewNumber(2);
  d->SetValue("A", one);
  d->SetValue("B", pool.NewNumber(5));
  d->SetValue("A", two);   // same key: one entry, first place, second value
  // Setting a dictionary as its own value is ignored, so it cannot contain itself.
  d->SetValue("Self", d);  // ignored
  ASSERT_EQ(d->EntryCount(), 2);
  EXPECT_EQ(d->GetEntry(0).key->Value(), "A");
  EXPECT_EQ(d->GetEntry(0).value, two);
  // An index out of range gives an entry whose key and value are both nullptr.
  EXPECT_EQ(d->GetEntry(2).key, nullptr);
  EXPECT_EQ(d->GetEntry(-1).value, nullptr);
  EXPECT_EQ(d->IndexOfKey("B"), 1);
  EXPECT_EQ(d->IndexOfKey("b"), -1);  // keys are case-sensitive

  // Deleting an entry moves the later ones up: B goes from index 1 to 0.
  d->DeleteEntry("A");
  EXPECT_EQ(d->IndexOfKey("B"), 0);
  d->SetEntry(pool.NewName("C"), pool.NewArray());
  d->RemoveKey("C");
  d->RemoveKey("Missing");
  EXPECT_EQ(d->ToText(), "<<\n/B 5\n>>\n");
  d->ClearEntries();
  EXPECT_EQ(d->EntryCount(), 0);
}

// GetInteger rounds reals half to even, so 7.5 gives 8 and 2.5 gives 2. It returns the default for
// a non-number, and for a reference that no resolver turns into a number. GetValue with true
// follows references only through the resolver installed with SetResolveReference, and gives
// nullptr until then.
TEST(PoolTest, LookupsAndResolution) {
  TPDFStructure pool;
  auto* d = PDFCast<TPDFDictionary>(
      pool.ParseText("<< /Type /XRef /Size 7.5 /Len 3 0 R /Name (x) /T 9 0 R /W 2.5 >>"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetTypeName(), "XRef");
  EXPECT_EQ(d->GetInteger("Size", -1), 8);
  EXPECT_EQ(d->GetInteger("W", -1), 2);  // halves go to even
  EXPECT_EQ(d->GetInteger("Name", -1), -1);
  EXPECT_EQ(d->GetInteger("Len", -1), -1);  // no resolver installed
  EXPECT_EQ(d->GetValue("Len", true), nullptr);
  EXPECT_NE(PDFCast<TPDFIndRef>(d->GetValue("Len", false)), nullptr);
  EXPECT_EQ(d->GetValue("Missing", false), nullptr);

  TPDFNumeric* target = pool.NewNumber(42);
  TPDFName* named = pool.NewName("Catalog");
  // The resolver gets the reference with its number and generation, and returns the target or
  // nullptr.
  pool.SetResolveReference([&](TPDFIndRef&, std::int32_t number, std::int32_t generation) -> TPDFObject* {
    if (generation != 0) return nullptr;
    return number == 3 ? static_cast<TPDFObject*>(target) : number == 9 ? named : nullptr;
  });
  EXPECT_EQ(d->GetValue("Len", true), target);
  EXPECT_EQ(d->GetInteger("Len", -1), 42);
  d->SetValue("Type", pool.NewReference(9, 0));
  // GetTypeName reads only a direct name. A reference, even one the resolver could follow, gives
  // "".
  EXPECT_EQ(d->GetTypeName(), "");  // the type is not resolved
}

// AsInteger rounds halves to even, clamps to the int32 range, and maps NaN to 0.
TEST(PoolTest, AsIntegerRoundsHalvesToEven) {
  const std::pair<double, std::int32_t> cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {2.6, 3},
      {-0.4, 0},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {std::nan(""), 0},
  };
  TPDFStructure pool;
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(pool.NewNumber(value)->AsInteger(), expected);
  }
}

TEST(PoolTest, ArrayItems) {
  TPDFStructure pool;
  TPDFArray* a = pool.NewArray();
  // ReserveSlots adds spare capacity but no items. After two AddItem calls, 3 - 2 leaves 1 spare.
  a->ReserveSlots(3);
  EXPECT_EQ(a->ItemCount(), 0);
  a->AddItem(pool.NewNumber(1));
  a->AddItem(pool.NewNumber(2));
  EXPECT_EQ(a->SpareCount(), 1);
  // ReplaceItem works only on an index below ItemCount; reserved slots and negative indexes are
  // ignored.
  a->ReplaceItem(1, pool.NewName("X"));
  a->ReplaceItem(2, pool.NewName("Ignored"));
  a->ReplaceItem(-1, pool.NewName("Ignored"));
  EXPECT_EQ(a->ItemCount(), 2);
  EXPECT_EQ(a->GetItem(2), nullptr);
  EXPECT_EQ(a->ToText(), "[ 1 /X ]");
}

TEST(PoolTest, StreamData) {
  TPDFStructure pool;
  auto* s = pool.NewStreamFromParts(
      "12345",
      PDFCast<TPDFDictionary>(pool.ParseText("<< /Length 5 0 R /Filter /FlateDecode /DecodeParms << >> >>")));
  ASSERT_NE(s->Dictionary(), nullptr);
  // SetRawData stores the bytes and sets Length to their count.
  s->SetRawData("abcdefgh");  // an indirect Length becomes a direct number
  EXPECT_EQ(s->Dictionary()->ToText(), "<<\n/Length 8\n/Filter /FlateDecode\n/DecodeParms <<\n>>\n>>\n");
  TPDFObject* length = s->Dictionary()->GetValue("Length", false);
  s->SetRawData("xy");  // a direct Length is updated in place
  EXPECT_EQ(s->Dictionary()->GetValue("Length", false), length);
  // SetData drops /Filter but leaves /DecodeParms, as the expected text shows, and Length becomes
  // 5.
  s->SetData("plain");
  EXPECT_EQ(s->ToText(), "<<\n/Length 5\n/DecodeParms <<\n>>\n>>\nstream\nplain\nendstream");
  EXPECT_EQ(s->Data(), "plain");
}

// Assign from another pool builds new objects owned by the target pool. Within one pool the copied
// entries point at the source's own objects.
TEST(PoolTest, AssignCopiesAcrossPools) {
  TPDFStructure source;
  auto* from = PDFCast<TPDFDictionary>(source.ParseText("<< /A [1 (s) <00>] /B << /C /D >> >>"));
  ASSERT_NE(from, nullptr);

  TPDFStructure target;
  TPDFDictionary* copy = target.NewDictionary();
  copy->Assign(*from);
  EXPECT_EQ(copy->ToText(), from->ToText());
  EXPECT_EQ(&copy->GetEntry(0).value->Owner(), &target);
  EXPECT_NE(copy->GetEntry(0).value, from->GetEntry(0).value);

  TPDFDictionary* sameTarget = source.NewDictionary();
  sameTarget->Assign(*from);
  EXPECT_EQ(sameTarget->GetEntry(1).value, from->GetEntry(1).value);  // same pool: shared objects
}

TEST(PoolTest, ShiftObjectNumbersAndRefersTo) {
  TPDFStructure pool;
  TPDFObject* value = pool.ParseText("<< /A 1 0 R /B [2 0 R << /C 3 0 R >>] /D 4 >>");
  // ShiftObjectNumbers adds the delta to every reference's object number, in nested arrays and
  // dictionaries too. The plain number /D 4 is left alone.
  value->ShiftObjectNumbers(10);
  EXPECT_EQ(value->ToText(), "<<\n/A 11 0 R\n/B [ 12 0 R <<\n/C 13 0 R\n>>\n]\n/D 4\n>>\n");

  auto* d = PDFCast<TPDFDictionary>(value);
  TPDFStream* stream = pool.NewStreamFromParts("", d);
  // Shifting through the stream reaches its dictionary, so A's 1 + 10 - 1 ends at 10.
  stream->ShiftObjectNumbers(-1);
  EXPECT_EQ(PDFCast<TPDFIndRef>(d->GetValue("A", false))->ObjectNumber(), 10);
  // RefersTo is true for keys and values held anywhere inside. A stream's RefersTo also looks
  // through its dictionary.
  EXPECT_TRUE(d->RefersTo(d->GetEntry(1).key));
  EXPECT_TRUE(d->RefersTo(d->GetEntry(1).value));
  EXPECT_FALSE(d->RefersTo(pool.NewNull()));
  EXPECT_TRUE(stream->RefersTo(d->GetEntry(0).value));
  EXPECT_FALSE(pool.NewNumber(1)->RefersTo(d));
}

}  // namespace
}  // namespace lq
