// The refresh token in the desktop's credential store: not part of the program yet.
#include "lib/commands.h"

namespace app {

void secret_get(SecretGetArgs, shell::Responder responder) {
  responder.reject("lệnh secret_get chưa được hỗ trợ trong bản này");
}

void secret_set(SecretSetArgs, shell::Responder responder) {
  responder.reject("lệnh secret_set chưa được hỗ trợ trong bản này");
}

void secret_delete(SecretDeleteArgs, shell::Responder responder) {
  responder.reject("lệnh secret_delete chưa được hỗ trợ trong bản này");
}

}  // namespace app
