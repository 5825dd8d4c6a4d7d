// Finding pages in the page tree.
#include "pdflib/document/PDFPageTree.h"

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {
// A damaged tree can name the same node twice or form a loop; each node is
// visited once and the tree is not followed past this many nodes.
constexpr std::size_t kMaxNodes = 10'000'000;
}  // namespace

void TPDFPageTree::CollectLeaves(int wanted) {
  if (!m_started) {
    m_started = true;
    if (m_root != nullptr) m_stack.push_back(m_root);
  }
  while (!m_stack.empty() && (wanted < 0 || static_cast<int>(m_leaves.size()) < wanted) &&
         m_seen.size() < kMaxNodes) {
    TPDFDictionary* node = m_stack.back();
    m_stack.pop_back();
    if (!m_seen.insert(node).second) continue;
    const auto* kids = PDFCast<TPDFArray>(node->GetValue("Kids", true));
    if (kids == nullptr || node->GetTypeName() == "Page") {
      m_leaves.push_back(node);
      continue;
    }
    for (int i = kids->ItemCount() - 1; i >= 0; --i) {
      TPDFObject* kid = kids->GetItem(i);
      if (const auto* reference = PDFCast<TPDFIndRef>(kid); reference != nullptr) kid = reference->Resolve();
      if (auto* dictionary = PDFCast<TPDFDictionary>(kid); dictionary != nullptr)
        m_stack.push_back(dictionary);
    }
  }
}

int TPDFPageTree::PageCount() {
  CollectLeaves(-1);
  return static_cast<int>(m_leaves.size());
}

TPDFDictionary* TPDFPageTree::Page(int number) {
  if (number < 1) return nullptr;
  CollectLeaves(number);
  return number <= static_cast<int>(m_leaves.size()) ? m_leaves[static_cast<std::size_t>(number - 1)]
                                                     : nullptr;
}

bool TPDFPageTree::SelectPage(int number) {
  if (Page(number) == nullptr) return false;
  m_selected = number;
  return true;
}

}  // namespace lq
