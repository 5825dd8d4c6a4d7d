// Finding pages in the page tree.
#include "pdflib/document/PDFPageTree.h"

#include "pdflib/structure/RaduzORUStructure.h"

namespace lq {

namespace {

// A damaged tree can name the same node twice or form a loop; each node is
// visited once and the tree is not followed past this many nodes.
constexpr std::size_t kMaxNodes = 10'000'000;

}  // namespace

TPDFDictionary* TPDFPageTree::Step(TWalk& walk, const TOpenNode& open, const TPDFIndRef*& reference) {
  TPDFObject* next = walk.stack.back();
  walk.stack.pop_back();
  reference = PDFCast<TPDFIndRef>(next);
  TPDFDictionary* node = nullptr;
  if (reference != nullptr) {
    if (walk.seenNumbers.count(reference->ObjectNumber()) != 0) return nullptr;
    node = PDFCast<TPDFDictionary>(open(*reference));
    // A name of something else is no node; it is passed over as if absent.
    if (node == nullptr) return nullptr;
    walk.seenNumbers.insert(reference->ObjectNumber());
  } else {
    node = PDFCast<TPDFDictionary>(next);
    if (node == nullptr || !walk.seen.insert(node).second) return nullptr;
  }
  const auto* kids = PDFCast<TPDFArray>(node->GetValue("Kids", true));
  if (kids == nullptr || node->GetTypeName() == "Page") return node;
  for (int i = kids->ItemCount() - 1; i >= 0; --i) {
    TPDFObject* kid = kids->GetItem(i);
    // Kids are followed when the node is visited, so that a walk holds the
    // nodes it has reached rather than every kid of every node.
    if (PDFCast<TPDFIndRef>(kid) != nullptr || PDFCast<TPDFDictionary>(kid) != nullptr)
      walk.stack.push_back(kid);
  }
  return nullptr;
}

void TPDFPageTree::Start() {
  if (m_started) return;
  m_started = true;
  if (m_root != nullptr) m_walk.stack.push_back(m_root);
}

void TPDFPageTree::CollectLeaves(int wanted) {
  Start();
  const TOpenNode resolve = [](const TPDFIndRef& reference) { return reference.Resolve(); };
  while (!m_walk.stack.empty() && (wanted < 0 || static_cast<int>(m_leaves.size()) < wanted) &&
         m_walk.Visited() < kMaxNodes) {
    const TPDFIndRef* reference = nullptr;
    if (TPDFDictionary* leaf = Step(m_walk, resolve, reference); leaf != nullptr) m_leaves.push_back(leaf);
  }
}

int TPDFPageTree::PageCount() {
  CollectLeaves(-1);
  return static_cast<int>(m_leaves.size());
}

int TPDFPageTree::CountPagesReleasing(const TOpenNode& open, const TCloseNode& close) {
  Start();
  TWalk walk = m_walk;
  int count = static_cast<int>(m_leaves.size());
  while (!walk.stack.empty() && walk.Visited() < kMaxNodes) {
    const TPDFIndRef* reference = nullptr;
    if (Step(walk, open, reference) == nullptr) continue;
    ++count;
    if (reference != nullptr) close(*reference);
  }
  return count;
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
