#pragma once

// Where the GTK backend hands each page call: the application's dispatch,
// which checks access, routes, and answers through the responder now or
// later from any thread.

#include <zenvel/app.h>
#include <zenvel/invoke.h>

#include <functional>

namespace zenvel::gtk {

using PageCallSink = std::function<void(IncomingCall call, InvokeResponder responder)>;

}  // namespace zenvel::gtk
