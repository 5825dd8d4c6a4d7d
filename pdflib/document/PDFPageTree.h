// The document's page tree, as far as loading and saving need it: built on the
// catalog's "Pages" dictionary, with one page selected by its number.
#pragma once

#include <unordered_set>
#include <vector>

namespace lq {

class TPDFDictionary;

class TPDFPageTree {
 public:
  TPDFPageTree() = default;
  explicit TPDFPageTree(TPDFDictionary* root) : m_root(root) {}

  TPDFDictionary* Root() const { return m_root; }
  // The number of leaves reached from the root (each page node visited once).
  int PageCount();
  // Page number (from 1), or nullptr when there is no such page.
  TPDFDictionary* Page(int number);
  // Selects page number; false (selection unchanged) when there is no such page.
  bool SelectPage(int number);
  // The selected page number, 0 when none is selected.
  int SelectedPage() const { return m_selected; }

 private:
  // Walks the tree until at least `wanted` leaves are known (all when wanted < 0).
  void CollectLeaves(int wanted);

  TPDFDictionary* m_root = nullptr;
  std::vector<TPDFDictionary*> m_leaves;
  std::vector<TPDFDictionary*> m_stack;  // nodes still to visit, in reverse order
  std::unordered_set<const TPDFDictionary*> m_seen;
  bool m_started = false;
  int m_selected = 0;
};

}  // namespace lq
