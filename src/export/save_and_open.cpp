// Saving a Word document through the save dialog and opening it: not part of the program yet.
#include "lib/commands.h"

namespace app {

void save_and_open_docx(SaveAndOpenDocxArgs, shell::Responder responder, shell::App*) {
  responder.reject("lệnh save_and_open_docx chưa được hỗ trợ trong bản này");
}

}  // namespace app
