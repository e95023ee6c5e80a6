// Window handles.
//
// A window handle names a window that the platform made; it is opaque and
// the same in every library of the process, so an application can hand its
// window to a library that posts messages to it or shows a box over it.
// Null is no window.
#pragma once

namespace plat {

struct Window;
using HWND = Window*;

}  // namespace plat
