// The document's page tree, as far as loading and saving need it: built on the
// catalog's "Pages" dictionary, with one page selected by its number.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace lq {

class TPDFDictionary;
class TPDFIndRef;
class TPDFObject;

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

  // How a walk reaches a node named by a reference: the object it names.
  using TOpenNode = std::function<TPDFObject*(const TPDFIndRef& reference)>;
  // Called once a node reached through the open just before was counted as
  // a leaf and is not looked at again.
  using TCloseNode = std::function<void(const TPDFIndRef& reference)>;
  // What PageCount returns, without keeping the leaves it has not found yet:
  // the walk goes on from a copy of the tree's state (the tree is left as it
  // was) and hands each new leaf named by reference to close, so that a
  // document need not hold every page to count them.
  int CountPagesReleasing(const TOpenNode& open, const TCloseNode& close);

 private:
  // Where a walk stands: the kids still to visit, in reverse order
  // (dictionaries held directly or references to nodes), and the nodes
  // visited: by address when held directly, by object number when named.
  struct TWalk {
    std::vector<TPDFObject*> stack;
    std::unordered_set<const TPDFDictionary*> seen;
    std::unordered_set<std::int32_t> seenNumbers;
    std::size_t Visited() const { return seen.size() + seenNumbers.size(); }
  };
  // Visits the next node of walk: the node when it is a leaf (reference set
  // to the reference it was reached through, or nullptr), else nullptr after
  // pushing its kids.
  static TPDFDictionary* Step(TWalk& walk, const TOpenNode& open, const TPDFIndRef*& reference);
  void Start();
  // Walks the tree until at least `wanted` leaves are known (all when wanted < 0).
  void CollectLeaves(int wanted);

  TPDFDictionary* m_root = nullptr;
  std::vector<TPDFDictionary*> m_leaves;
  TWalk m_walk;
  bool m_started = false;
  int m_selected = 0;
};

}  // namespace lq
