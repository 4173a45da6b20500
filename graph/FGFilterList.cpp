/*
 * Holds the candidate descriptors of one choice in insertion order and builds a sorted view of
 * those worth trying only when it is asked for. AddCandidate refuses duplicates and throws the
 * view away. Sort runs lazily from GetSortedHeadPosition or GetSortedFilters, orders entries by
 * CompareEntries and drops blocked descriptors. Entries marked owned are deleted by Clear, and so
 * by the destructor; the caller keeps all others.
 */
#include "graph/FGFilterList.h"

#include <algorithm>

bool CFGFilterList::AddCandidate(CFGFilter* pFilter, int group, bool exactMatch, bool owned) {
  if (!pFilter) return false;
  bool refused = false;
  bool sameObject = false;
  // The registry test is made per group, so the same registered filter may sit in two groups but
  // never twice in one.
  if (auto* pReg = dynamic_cast<CFGFilterRegistry*>(pFilter)) {
    for (const auto& entry : m_entries) {
      if (entry.group != group) continue;
      auto* pOld = dynamic_cast<CFGFilterRegistry*>(entry.pFilter);
      if (pOld && (pOld == pReg || pReg->IsSameFilter(*pOld))) {
        refused = true;
        sameObject = pOld == pReg;
        break;
      }
    }
  }
  // Identity is checked in every group, whatever the descriptor's type.
  for (const auto& entry : m_entries) {
    if (entry.pFilter == pFilter) {
      refused = true;
      sameObject = true;
      break;
    }
  }
  if (refused) {
    // Only a distinct object is deleted, since deleting the very object already listed would leave
    // that entry dangling.
    if (owned && !sameObject) delete pFilter;
    return false;
  }
  // The index is the count before insertion, which is why equal candidates keep insertion order.
  m_entries.push_back({static_cast<int>(m_entries.size()), pFilter, group, exactMatch, owned});
  m_sorted.clear();
  m_sortedValid = false;
  return true;
}

void CFGFilterList::Clear() {
  for (auto& entry : m_entries)
    if (entry.owned) delete entry.pFilter;
  m_entries.clear();
  m_sorted.clear();
  m_sortedValid = false;
}

// A strict weak ordering: each key compares in one direction only, and the insertion index makes
// the order total.
bool CFGFilterList::CompareEntries(const CFGFilterEntry& a, const CFGFilterEntry& b) {
  if (a.group != b.group) return a.group < b.group;
  const ULONGLONG ma = a.pFilter->GetMerit(), mb = b.pFilter->GetMerit();
  if (ma != mb) return ma > mb;
  // Among equal group and merit, an exact type match comes first.
  if (a.exactMatch != b.exactMatch) return a.exactMatch;
  return a.index < b.index;
}

void CFGFilterList::Sort() {
  std::vector<CFGFilterEntry> sorted = m_entries;
  std::sort(sorted.begin(), sorted.end(), CompareEntries);
  m_sorted.clear();
  for (const auto& entry : sorted)
    if (entry.pFilter->GetMerit() >= FGMERIT_DO_USE) m_sorted.push_back(entry.pFilter);
  m_sortedValid = true;
}

size_t CFGFilterList::GetSortedHeadPosition() {
  if (!m_sortedValid) Sort();
  return m_sorted.empty() ? 0 : 1;
}

// This call never rebuilds the view, so a position must come from GetSortedHeadPosition. An
// AddCandidate made in between empties m_sorted, and the old position then ends the walk with
// null.
CFGFilter* CFGFilterList::GetNextFilter(size_t& pos) {
  if (pos == 0 || pos > m_sorted.size()) {
    pos = 0;
    return nullptr;
  }
  CFGFilter* pFilter = m_sorted[pos - 1];
  // Positions are 1-based. With two filters, pos 1 yields m_sorted[0] and becomes 2, and pos 2
  // yields m_sorted[1] and becomes 0.
  pos = pos < m_sorted.size() ? pos + 1 : 0;
  return pFilter;
}

std::vector<CFGFilter*> CFGFilterList::GetSortedFilters() {
  if (!m_sortedValid) Sort();
  return m_sorted;
}
