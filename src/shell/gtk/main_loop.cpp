#include "shell/gtk/main_loop.h"

#include <glib.h>

namespace shell::gtk {

void post_to_main(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  // An idle source, never a direct call: work posted from the main thread runs after
  // the current handler has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
          // Nothing may unwind into the main loop's C code; a task answers its own failures.
        }
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace shell::gtk
