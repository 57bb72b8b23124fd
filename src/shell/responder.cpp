#include "shell/shell.h"

namespace shell {

Responder::~Responder() {
  // Every call gets exactly one answer, even when a handler forgets to send one.
  if (sink_) reject("the command ended without an answer");
}

void Responder::resolve(Json value) {
  if (auto sink = std::move(sink_)) sink->send(true, std::move(value));
}

void Responder::resolve_ordered(OrderedJson value) {
  if (auto sink = std::move(sink_)) sink->send_ordered(std::move(value));
}

void Responder::resolve_text(std::string json_text) {
  if (auto sink = std::move(sink_)) sink->send_text(std::move(json_text));
}

void Responder::reject(std::string text) {
  if (auto sink = std::move(sink_)) sink->send(false, Json(std::move(text)));
}

}  // namespace shell
