// The template containers of the graph code: CAtlList with POSITION cursors, CAtlArray and
// CAtlMap, thin wrappers over the standard containers. Out-of-range indices throw
// std::out_of_range rather than touching memory.
#pragma once

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/atl/autoptr.h"
#include "platform/atl/comptr.h"
#include "platform/atl/position.h"
#include "platform/win/types.h"

// A doubly linked list. A POSITION names one element and stays valid until that element is
// removed, whatever else is added or removed.
template <class E>
class CAtlList {
  // Each node stores its own list iterator, so a POSITION, which is the node's address, turns back
  // into an iterator without a search.
  struct Node;
  using List = std::list<Node>;
  struct Node {
    template <class... A>
    explicit Node(A&&... args) : value(std::forward<A>(args)...) {}
    E value;
    typename List::iterator self;
  };

 public:
  using INARGTYPE = const E&;

  CAtlList() = default;
  // A copied std::list would carry self iterators into the original list, so copying is deleted.
  CAtlList(const CAtlList&) = delete;
  CAtlList& operator=(const CAtlList&) = delete;

  size_t GetCount() const { return m_list.size(); }
  bool IsEmpty() const { return m_list.empty(); }

  // std::list nodes never move, so the address stays usable until that element is erased.
  POSITION GetHeadPosition() const { return m_list.empty() ? nullptr : Pos(m_list.front()); }
  POSITION GetTailPosition() const { return m_list.empty() ? nullptr : Pos(m_list.back()); }

  // Each head and tail accessor throws std::out_of_range on an empty list.
  E& GetHead() { return NonEmpty().front().value; }
  const E& GetHead() const { return NonEmpty().front().value; }
  E& GetTail() { return NonEmpty().back().value; }
  const E& GetTail() const { return NonEmpty().back().value; }

  // The element at pos; pos moves to the next one (null after the tail).
  E& GetNext(POSITION& pos) {
    Node& n = At(pos);
    auto next = std::next(n.self);
    pos = next == m_list.end() ? nullptr : Pos(*next);
    return n.value;
  }
  const E& GetNext(POSITION& pos) const { return const_cast<CAtlList*>(this)->GetNext(pos); }
  E& GetPrev(POSITION& pos) {
    Node& n = At(pos);
    // Stepping back from the head gives a null pos, the same as stepping past the tail.
    pos = n.self == m_list.begin() ? nullptr : Pos(*std::prev(n.self));
    return n.value;
  }
  const E& GetPrev(POSITION& pos) const { return const_cast<CAtlList*>(this)->GetPrev(pos); }
  E& GetAt(POSITION pos) { return At(pos).value; }
  const E& GetAt(POSITION pos) const { return const_cast<CAtlList*>(this)->At(pos).value; }
  template <class V>
  void SetAt(POSITION pos, V&& e) {
    At(pos).value = std::forward<V>(e);
  }

  POSITION AddHead() { return Insert(m_list.begin()); }
  template <class V>
  POSITION AddHead(V&& e) {
    return Insert(m_list.begin(), std::forward<V>(e));
  }
  POSITION AddTail() { return Insert(m_list.end()); }
  template <class V>
  POSITION AddTail(V&& e) {
    return Insert(m_list.end(), std::forward<V>(e));
  }
  void AddHeadList(const CAtlList* other) {
    // Walks other from its back, adding each element at the head, so other keeps its order in
    // front: this [c] and other [a,b] become [a,b,c].
    for (auto it = other->m_list.rbegin(); it != other->m_list.rend(); ++it) AddHead(it->value);
  }
  void AddTailList(const CAtlList* other) {
    for (const auto& n : other->m_list) AddTail(n.value);
  }
  template <class V>
  POSITION InsertBefore(POSITION pos, V&& e) {
    // emplace puts the new node before the given iterator, so the element at pos ends up right
    // after it.
    return Insert(At(pos).self, std::forward<V>(e));
  }
  template <class V>
  POSITION InsertAfter(POSITION pos, V&& e) {
    return Insert(std::next(At(pos).self), std::forward<V>(e));
  }

  // Only pos becomes invalid; every other POSITION still names its element.
  void RemoveAt(POSITION pos) { m_list.erase(At(pos).self); }
  E RemoveHead() {
    // The value is moved out before pop_front destroys the node.
    E e = std::move(NonEmpty().front().value);
    m_list.pop_front();
    return e;
  }
  E RemoveTail() {
    E e = std::move(NonEmpty().back().value);
    m_list.pop_back();
    return e;
  }
  void RemoveHeadNoReturn() {
    NonEmpty();
    m_list.pop_front();
  }
  void RemoveTailNoReturn() {
    NonEmpty();
    m_list.pop_back();
  }
  void RemoveAll() { m_list.clear(); }

  // splice relinks the node without copying it, so pos stays valid after the move.
  void MoveToHead(POSITION pos) { m_list.splice(m_list.begin(), m_list, At(pos).self); }
  void MoveToTail(POSITION pos) { m_list.splice(m_list.end(), m_list, At(pos).self); }
  // Only the values trade places; a and b keep their slots in the list, each now holding the
  // other's value.
  void SwapElements(POSITION a, POSITION b) { std::swap(At(a).value, At(b).value); }

  // The first element equal to e after posStartAfter (from the head when null); null when none.
  POSITION Find(const E& e, POSITION posStartAfter = nullptr) const {
    // The search starts after posStartAfter, so feeding back the last hit finds the next equal
    // element.
    auto it = posStartAfter ? std::next(const_cast<CAtlList*>(this)->At(posStartAfter).self) : Begin();
    for (; it != m_list.end(); ++it)
      if (it->value == e) return Pos(*it);
    return nullptr;
  }
  // The element at a zero-based index; null when out of range.
  POSITION FindIndex(size_t index) const {
    if (index >= m_list.size()) return nullptr;
    // Walks from the head, so the cost grows with index.
    return Pos(*std::next(Begin(), static_cast<std::ptrdiff_t>(index)));
  }

 private:
  static POSITION Pos(const Node& n) { return reinterpret_cast<POSITION>(const_cast<Node*>(&n)); }
  // pos must be a POSITION handed out by this list and not yet removed; a null pos throws.
  static Node& At(POSITION pos) {
    if (!pos) throw std::out_of_range("CAtlList: null POSITION");
    return *reinterpret_cast<Node*>(pos);
  }
  typename List::iterator Begin() const { return const_cast<List&>(m_list).begin(); }
  List& NonEmpty() {
    if (m_list.empty()) throw std::out_of_range("CAtlList: empty list");
    return m_list;
  }
  const List& NonEmpty() const { return const_cast<CAtlList*>(this)->NonEmpty(); }
  template <class... A>
  POSITION Insert(typename List::iterator where, A&&... args) {
    auto it = m_list.emplace(where, std::forward<A>(args)...);
    // The iterator can only be stored once emplace has returned it.
    it->self = it;
    return Pos(*it);
  }

  List m_list;
};

// A list that owns its elements.
template <class T>
class CAutoPtrList : public CAtlList<CAutoPtr<T>> {};

// A list that holds one reference on each interface.
template <class I>
class CInterfaceList : public CAtlList<CComPtr<I>> {};

// An array over std::vector whose indexed access goes through at(), so a bad index throws
// std::out_of_range.
template <class E>
class CAtlArray {
 public:
  using INARGTYPE = const E&;

  CAtlArray() = default;
  CAtlArray(const CAtlArray&) = delete;
  CAtlArray& operator=(const CAtlArray&) = delete;

  size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }

  size_t Add() {
    m_items.emplace_back();
    return m_items.size() - 1;
  }
  template <class V>
  size_t Add(V&& e) {
    m_items.push_back(std::forward<V>(e));
    return m_items.size() - 1;
  }
  // Appends a copy of other's elements; returns the index of the first one.
  size_t Append(const CAtlArray& other) {
    size_t first = m_items.size();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return first;
  }
  void Copy(const CAtlArray& other) {
    // The self-check keeps a list from being assigned onto itself.
    if (this != &other) m_items = other.m_items;
  }

  E& GetAt(size_t i) { return m_items.at(i); }
  const E& GetAt(size_t i) const { return m_items.at(i); }
  template <class V>
  void SetAt(size_t i, V&& e) {
    m_items.at(i) = std::forward<V>(e);
  }
  E& operator[](size_t i) { return m_items.at(i); }
  const E& operator[](size_t i) const { return m_items.at(i); }
  // The pointer is invalidated by any later growth of the array.
  E* GetData() { return m_items.data(); }
  const E* GetData() const { return m_items.data(); }

  // Grows with default elements or shrinks; growBy is only a capacity hint.
  bool SetCount(size_t count, int growBy = -1) {
    m_items.resize(count);
    return true;
  }
  void InsertAt(size_t i, const E& e, size_t count = 1) {
    // An index past the end first pads with default elements. With 2 items, InsertAt(5, e, 2)
    // resizes to 5, then inserts, leaving 7 items with e at 5 and 6.
    if (i > m_items.size()) m_items.resize(i);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(i), count, e);
  }
  void RemoveAt(size_t i, size_t count = 1) {
    // i is checked first so that size - i cannot wrap around.
    if (i > m_items.size() || count > m_items.size() - i) throw std::out_of_range("CAtlArray::RemoveAt");
    auto first = m_items.begin() + static_cast<std::ptrdiff_t>(i);
    m_items.erase(first, first + static_cast<std::ptrdiff_t>(count));
  }
  void RemoveAll() { m_items.clear(); }
  void FreeExtra() { m_items.shrink_to_fit(); }

  // Range-for over the elements.
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<E> m_items;
};

// A map from keys to values with POSITION iteration (in key order). Keys need operator<.
template <class K, class V>
class CAtlMap {
 public:
  // Pairs live on the heap behind unique_ptr, so a pair's address, its POSITION, stays fixed while
  // the map rebalances. The key is const so it cannot drift from the map's ordering.
  class CPair {
   public:
    CPair(const K& key, const V& value) : m_key(key), m_value(value) {}
    const K m_key;
    V m_value;
  };
  using KINARGTYPE = const K&;
  using VINARGTYPE = const V&;

  CAtlMap() = default;
  CAtlMap(const CAtlMap&) = delete;
  CAtlMap& operator=(const CAtlMap&) = delete;

  size_t GetCount() const { return m_pairs.size(); }
  bool IsEmpty() const { return m_pairs.empty(); }

  // Adds or replaces the value of a key; returns its position.
  POSITION SetAt(const K& key, const V& value) {
    auto it = m_pairs.find(key);
    if (it != m_pairs.end()) {
      it->second->m_value = value;
    } else {
      // A missing key gets a fresh pair; an existing key keeps its pair and so its POSITION.
      it = m_pairs.emplace(key, std::make_unique<CPair>(key, value)).first;
    }
    return Pos(it->second.get());
  }
  bool Lookup(const K& key, V& value) const {
    auto it = m_pairs.find(key);
    if (it == m_pairs.end()) return false;
    value = it->second->m_value;
    return true;
  }
  const CPair* Lookup(const K& key) const {
    auto it = m_pairs.find(key);
    return it == m_pairs.end() ? nullptr : it->second.get();
  }
  CPair* Lookup(const K& key) {
    auto it = m_pairs.find(key);
    return it == m_pairs.end() ? nullptr : it->second.get();
  }
  // The value of a key, added with a default value when missing.
  V& operator[](const K& key) {
    auto it = m_pairs.find(key);
    // A missing key is inserted with V(), so a read through [] can grow the map.
    if (it == m_pairs.end()) it = m_pairs.emplace(key, std::make_unique<CPair>(key, V())).first;
    return it->second->m_value;
  }
  bool RemoveKey(const K& key) { return m_pairs.erase(key) > 0; }
  // Erases by the pair's key; pos is dead afterwards.
  void RemoveAtPos(POSITION pos) { m_pairs.erase(At(pos).m_key); }
  void RemoveAll() { m_pairs.clear(); }

  // Iteration starts at the smallest key.
  POSITION GetStartPosition() const { return m_pairs.empty() ? nullptr : Pos(m_pairs.begin()->second.get()); }
  // The pair at pos; pos moves to the next pair (null after the last).
  void GetNextAssoc(POSITION& pos, K& key, V& value) const {
    const CPair& p = Advance(pos);
    key = p.m_key;
    value = p.m_value;
  }
  const CPair* GetNext(POSITION& pos) const { return &Advance(pos); }
  CPair* GetNext(POSITION& pos) { return const_cast<CPair*>(&Advance(pos)); }
  const K& GetKeyAt(POSITION pos) const { return At(pos).m_key; }
  V& GetValueAt(POSITION pos) { return At(pos).m_value; }
  const V& GetValueAt(POSITION pos) const { return At(pos).m_value; }
  void SetValueAt(POSITION pos, const V& value) { At(pos).m_value = value; }

 private:
  static POSITION Pos(const CPair* p) { return reinterpret_cast<POSITION>(const_cast<CPair*>(p)); }
  static CPair& At(POSITION pos) {
    if (!pos) throw std::out_of_range("CAtlMap: null POSITION");
    return *reinterpret_cast<CPair*>(pos);
  }
  const CPair& Advance(POSITION& pos) const {
    CPair& p = At(pos);
    // The next pair is found by looking up the current key, one log-time search per step. With
    // keys 1, 3 and 7, pos at 3 moves to 7, and from 7 it becomes null.
    auto it = std::next(m_pairs.find(p.m_key));
    pos = it == m_pairs.end() ? nullptr : Pos(it->second.get());
    return p;
  }

  std::map<K, std::unique_ptr<CPair>> m_pairs;
};
