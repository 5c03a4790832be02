#pragma once
// Work threads (the GPS receiver, the route movie) draw and set status text
// through this one call: it runs the function on the user-interface thread
// and returns when it has run. On that thread it runs the function at once.
// The user-interface thread must not wait for the calling thread meanwhile
// (wait in a QEventLoop instead), or the two block each other.

#include <functional>

namespace platform {

void RunOnUiThread(const std::function<void()>& work);

} // namespace platform
