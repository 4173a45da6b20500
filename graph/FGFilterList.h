// The candidates of one decision (a source selection or one connection), in the order they are to
// be tried: by group, then merit, then exact type match, then insertion. Blocked filters (merit
// below FGMERIT_DO_USE) are never handed out.
#pragma once

#include <vector>

#include "graph/FGFilter.h"

struct CFGFilterEntry {
  int index;
  CFGFilter* pFilter;
  int group;
  bool exactMatch;
  bool owned;
};

class CFGFilterList {
 public:
  CFGFilterList() = default;
  CFGFilterList(const CFGFilterList&) = delete;
  CFGFilterList& operator=(const CFGFilterList&) = delete;
  virtual ~CFGFilterList() { Clear(); }

  // False when the descriptor was refused (a registry filter already in the group, or the very
  // object already in the list); a refused owned descriptor is deleted.
  bool AddCandidate(CFGFilter* pFilter, int group = 0, bool exactMatch = false, bool owned = true);
  void Clear();

  // Position-style walk over the sorted view: 0 is "none".
  size_t GetSortedHeadPosition();
  CFGFilter* GetNextFilter(size_t& pos);

  size_t GetCount() const { return m_entries.size(); }
  // The sorted view as a copy (callers that change the list while trying candidates).
  std::vector<CFGFilter*> GetSortedFilters();

  static bool CompareEntries(const CFGFilterEntry& a, const CFGFilterEntry& b);

 private:
  void Sort();

  std::vector<CFGFilterEntry> m_entries;
  std::vector<CFGFilter*> m_sorted;
  bool m_sortedValid = false;
};
