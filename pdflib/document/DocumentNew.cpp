// The content of a new document, its information entries and new file identifiers.
#include <array>

#include "pdflib/crypto/Random.h"
#include "pdflib/document/RaduzORUDocument.h"
#include "pdflib/structure/PdfSyntax.h"
#include "platform/Clock.h"

namespace lq {

ByteString NewFileIdentifier() {
  // RC4 and AES-128 keys depend on the identifier: two files with the same
  // identifier and passwords would share their keys, so it is 128 random bits.
  return RandomBytes(kFileIdentifierBytes);
}

void TPDFDocument::MakeNewDocument() {
  // Resets the document, then builds a minimal one-page document: a catalog, one Pages node
  // holding one page, the information entries and a fresh file identifier.
  Reset();
  m_version = "1.4";
  TPDFDictionary* catalog = CatalogDictionary();
  catalog->SetValue("Type", m_pool.NewName("Catalog"));

  TPDFDictionary* pages = m_pool.NewDictionary();
  // The pages and the page are registered as objects before any reference is made, so their object
  // numbers exist when Kids, Parent and the catalog's Pages entry refer to them.
  const TPDFIndObj* pagesHolder = AddObject(pages);
  TPDFDictionary* page = m_pool.NewDictionary();
  const TPDFIndObj* pageHolder = AddObject(page);
  pages->SetValue("Type", m_pool.NewName("Pages"));
  TPDFArray* kids = m_pool.NewArray();
  kids->AddItem(m_pool.NewReference(pageHolder->ObjectNumber(), 0));
  pages->SetValue("Kids", kids);
  pages->SetValue("Count", m_pool.NewNumber(1));
  catalog->SetValue("Pages", m_pool.NewReference(pagesHolder->ObjectNumber(), 0));

  // In points at 72 per inch, 612 x 792 is 8.5 x 11 inches, so the page is Letter size.
  constexpr std::array<std::int32_t, 4> kLetter = {0, 0, 612, 792};
  page->SetValue("Type", m_pool.NewName("Page"));
  page->SetValue("Parent", m_pool.NewReference(pagesHolder->ObjectNumber(), 0));
  page->SetValue("MediaBox", m_pool.NewIntegerArray(kLetter));
  page->SetValue("CropBox", m_pool.NewIntegerArray(kLetter));
  TPDFArray* procSet = m_pool.NewArray();
  for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
    procSet->AddItem(m_pool.NewName(name));
  TPDFDictionary* resources = m_pool.NewDictionary();
  resources->SetValue("ProcSet", procSet);
  page->SetValue("Resources", resources);

  InfoDictionary();
  const ByteString identifier = NewFileIdentifier();
  TPDFArray* id = m_pool.NewArray();
  // The file identifier has two entries: the first stays fixed and the second changes with each
  // modification, so a new file starts with both equal.
  id->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
  id->AddItem(m_pool.NewString(identifier, TStringMode::Hex));
  m_trailer->SetValue("ID", id);

  SetInfoText("Producer", kLibraryIdentification);
  SetInfoText("Creator", kLibraryIdentification);
  // The time is read once so that CreationDate and ModDate hold the same value.
  const ByteString now = PdfDateTextNow();
  SetInfoText("CreationDate", now);
  SetInfoText("ModDate", now);

  // The page tree is built over the new Pages dictionary, and its only page is selected.
  m_pageTree = TPDFPageTree(pages);
  m_pageTree.SelectPage(1);
}

void TPDFDocument::SetInfoText(ByteView key, ByteView text) {
  InfoDictionary()->SetValue(key, m_pool.NewString(ByteString(text)));
}

void TPDFDocument::SetModificationDate() {
  // Only ModDate is refreshed here, and CreationDate is left as it was.
  SetInfoText("ModDate", PdfDateTextNow());
}

}  // namespace lq
