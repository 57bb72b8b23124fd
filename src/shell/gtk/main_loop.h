#pragma once

#include <functional>

namespace shell::gtk {

// The one way back to the main thread: runs `fn` on the GLib main loop. Any thread.
void post_to_main(std::function<void()> fn);

}  // namespace shell::gtk
