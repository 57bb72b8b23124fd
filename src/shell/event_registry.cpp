/*
 * Checks the arguments of the page's listen and unlisten calls and keeps the listener table.
 * ArgCheck pulls one typed member out of a call's JSON arguments and writes the refusal text into
 * a caller's string when the key is missing or has the wrong type. listen and unlisten reject with
 * that text before they touch listeners_. Ids come from a counter that only grows and that clear()
 * does not reset, so an id is not handed out twice. One event name may carry several listeners.
 */
#include "shell/event_registry.h"

#include <optional>
#include <string>

#include "shell/arg_text.h"

namespace shell {

namespace {

// The member `key` of `args` as the wanted type, or the refusal text.
struct ArgCheck {
  const char* command;
  const Json& args;

  const Json* member(const char* key, std::string& failure) const {
    auto it = args.find(key);
    if (it == args.end()) {
      failure = missing_key_text(command, key);
      return nullptr;
    }
    return &*it;
  }

  std::optional<std::string> string(const char* key, std::string& failure) const {
    const Json* v = member(key, failure);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
      failure =
          mismatch_text(key, command, "invalid type: " + describe_json(*v) + ", expected a string");
      return std::nullopt;
    }
    return v->get<std::string>();
  }

  std::optional<std::uint64_t> u64(const char* key, std::string& failure) const {
    const Json* v = member(key, failure);
    if (!v) return std::nullopt;
    // With the unsigned case gone, is_number_integer means a signed value such as -3, which is
    // refused as "invalid value". A float such as 1.5, or a string "3", is refused as "invalid
    // type".
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    const bool negative = v->is_number_integer();
    failure = mismatch_text(key, command,
                            std::string(negative ? "invalid value: " : "invalid type: ") +
                                describe_json(*v) + ", expected an unsigned integer");
    return std::nullopt;
  }
};

}  // namespace

void EventRegistry::listen(CommandCall& call) {
  std::string failure;
  auto event = ArgCheck{"listen", call.args}.string("event", failure);
  if (!event) return call.responder.reject(failure);
  // The cap counts bytes, not characters: a UTF-8 name of 100 three-byte characters (300 bytes) is
  // refused.
  if (event->size() > kMaxEventNameBytes) {
    return call.responder.reject("tên sự kiện dài hơn " + std::to_string(kMaxEventNameBytes) +
                                 " byte");
  }
  // The cap counts entries, not names: 1000 listens to one event fill it just as 1000 different
  // events do.
  if (listeners_.size() >= kMaxListeners) {
    return call.responder.reject("trang đã nghe " + std::to_string(kMaxListeners) +
                                 " sự kiện, không nhận thêm");
  }
  // Post-increment, so the first listener gets id 1.
  std::uint64_t id = next_id_++;
  listeners_.emplace(std::move(*event), id);
  call.responder.resolve(id);
}

void EventRegistry::unlisten(CommandCall& call) {
  std::string failure;
  ArgCheck args{"unlisten", call.args};
  auto event = args.string("event", failure);
  if (!event) return call.responder.reject(failure);
  auto id = args.u64("eventId", failure);
  if (!id) return call.responder.reject(failure);
  auto [first, last] = listeners_.equal_range(*event);
  // At most the first entry with both this name and this id is erased; the break also keeps the
  // loop from using the erased iterator.
  for (auto it = first; it != last; ++it) {
    if (it->second == *id) {
      listeners_.erase(it);
      break;
    }
  }
  // Null is answered whether or not a listener was found.
  call.responder.resolve(nullptr);
}

}  // namespace shell
