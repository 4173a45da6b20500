// Style shorthands shared by the resource tables.
#pragma once

#include "platform/user/commctrl.h"
#include "platform/user/menu.h"
#include "platform/user/resmodule.h"
#include "platform/user/winuser.h"

namespace scissel_res {

// Base of every style shorthand: a child that is visible.
inline constexpr unsigned kChild = WS_CHILD | WS_VISIBLE;
inline constexpr unsigned kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
inline constexpr unsigned kPush = kChild | WS_TABSTOP;
// WS_GROUP on labels starts a new group, closing any radio group before them.
inline constexpr unsigned kLabel = kChild | WS_GROUP | SS_LEFT;

// Yields an array's element count at compile time; passing a pointer instead of an array fails to
// compile.
template <class T, size_t N>
constexpr size_t Count(const T (&)[N]) {
  return N;
}

}  // namespace scissel_res
