/*
 * Reads an X selection over a private XCB connection that lives for a single call. Reader::run
 * makes a small window, asks the owner for TARGETS, lets the caller choose among the names, then
 * converts the chosen types one after another into the same window property. Each conversion waits
 * in wait_for and fetches its bytes with take_property. The flag too_large_ separates the one
 * failure that ends the whole read from a refusal or timeout, which only skips that type.
 */
#include "clipboard/selection_reader.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace zarp::clip {

namespace {

using Clock = std::chrono::steady_clock;

// XCB hands back a connection object even when connecting failed, and that too must be
// disconnected; only null is skipped. Closing also makes the server destroy the window created on
// it.
struct Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
};

// XCB allocates replies with malloc, so they are released with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class Reader {
 public:
  Reader(xcb_connection_t* c, const SelectionAsk& ask) : c_(c), ask_(ask) {}

  std::optional<SelectionRead> run() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen == nullptr) return std::nullopt;
    window_ = xcb_generate_id(c_);
    // Without this mask no PropertyNotify would arrive, and convert could not see the next chunk
    // of an INCR transfer.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    selection_ = atom(ask_.selection);
    property_ = atom("ZARP_CLIPBOARD_READ");
    incr_ = atom("INCR");
    SelectionRead out;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr), &std::free);
    out.owned = owner && owner->owner != XCB_NONE;
    if (!out.owned) return out;
    const auto targets = convert(atom("TARGETS"));
    if (!targets) return out;
    // The answer is an array of 32-bit atoms: 12 bytes give three names, and a tail shorter than
    // four bytes is ignored. An atom without a name is left out.
    for (std::size_t at = 0; at + 4 <= targets->size(); at += 4) {
      xcb_atom_t a = 0;
      std::memcpy(&a, targets->data() + at, 4);
      if (auto name = atom_name(a)) out.targets.push_back(*name);
    }
    std::size_t total = 0;
    for (const std::string& type : ask_.wanted(out.targets)) {
      // Each type may use only what the earlier ones left: with a limit of 100 bytes and 60
      // already read, the next gets 40.
      auto bytes = convert(atom(type), ask_.limit - total);
      if (too_large_) {
        out.too_large = true;
        out.data.clear();
        return out;
      }
      if (!bytes) continue;
      total += bytes->size();
      out.data.emplace_back(type, std::move(*bytes));
    }
    return out;
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    auto known = atoms_.find(name);
    if (known != atoms_.end()) return known->second;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr),
        &std::free);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failed lookup is remembered as XCB_ATOM_NONE, which convert turns down without asking the
    // owner.
    atoms_[name] = value;
    return value;
  }

  std::optional<std::string> atom_name(xcb_atom_t a) {
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }

  bool cancelled() const { return ask_.cancelled != nullptr && ask_.cancelled->load(); }

  // The next event that `match` takes, waiting at most one step; the others
  // are dropped (this connection asks for nothing else).
  template <typename Match>
  bool wait_for(Match match) {
    // The deadline is fixed once, so unrelated events cannot extend it. Each poll sleeps 100 ms at
    // most, which is how soon a cancel is noticed.
    const auto until = Clock::now() + ask_.step;
    while (!cancelled()) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        const bool taken = match(event);
        std::free(event);
        if (taken) return true;
      }
      if (xcb_connection_has_error(c_)) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return false;
  }

  // Reads the property whole (deleting it) unless it is longer than `room`.
  std::optional<std::string> take_property(std::size_t room, xcb_atom_t* type) {
    std::string bytes;
    uint32_t offset = 0;
    for (;;) {
      Reply<xcb_get_property_reply_t> reply(
          xcb_get_property_reply(
              c_, xcb_get_property(c_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 18), nullptr),
          &std::free);
      if (!reply) return std::nullopt;
      *type = reply->type;
      const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
      // bytes_after reveals the full size with the first reply, so an oversized property is
      // refused before the rest is fetched. An INCR property is exempt because its value is a
      // size, not data.
      if (bytes.size() + length + reply->bytes_after > room && reply->type != incr_) {
        too_large_ = true;
        xcb_delete_property(c_, window_, property_);
        xcb_flush(c_);
        return std::nullopt;
      }
      bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
      if (reply->bytes_after == 0) break;
      // The offset counts 32-bit units while length is in bytes: a first part of 1,048,576 bytes
      // moves it to 262,144.
      offset += static_cast<uint32_t>(length / 4);
    }
    // During an INCR transfer this deletion is the signal for the owner to write the next chunk.
    // It needs the flush, since no reply is awaited that would send it.
    xcb_delete_property(c_, window_, property_);
    xcb_flush(c_);
    return bytes;
  }

  // One conversion of the selection to `target`, INCR steps included; none
  // when the owner refuses or does not answer in time.
  std::optional<std::string> convert(xcb_atom_t target, std::size_t room = SIZE_MAX) {
    if (target == XCB_ATOM_NONE) return std::nullopt;
    // Removes what an earlier conversion may have left, so that it is not taken for this answer.
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    bool refused = false;
    const bool answered = wait_for([&](xcb_generic_event_t* event) {
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      if (notify->requestor != window_ || notify->selection != selection_) return false;
      refused = notify->property == XCB_NONE;
      return true;
    });
    if (!answered || refused) return std::nullopt;
    xcb_atom_t type = XCB_ATOM_NONE;
    auto first = take_property(room, &type);
    if (!first || type != incr_) return first;
    // INCR: the value is the size the owner announces (a lower bound).
    uint32_t announced = 0;
    if (first->size() >= 4) std::memcpy(&announced, first->data(), 4);
    if (announced > room) {
      too_large_ = true;
      return std::nullopt;
    }
    std::string bytes;
    for (;;) {
      // Only a new value counts, because the reader's own deletions raise PropertyNotify too. Each
      // chunk gets a fresh step of waiting time.
      const bool step = wait_for([&](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        return notify->window == window_ && notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!step) return std::nullopt;
      auto chunk = take_property(room - bytes.size(), &type);
      if (!chunk) return std::nullopt;
      // A chunk of zero length is how INCR marks the end of the data.
      if (chunk->empty()) return bytes;
      bytes += *chunk;
    }
  }

  xcb_connection_t* c_;
  const SelectionAsk& ask_;
  xcb_window_t window_ = 0;
  xcb_atom_t selection_ = 0, property_ = 0, incr_ = 0;
  std::map<std::string, xcb_atom_t> atoms_;
  bool too_large_ = false;
};

}  // namespace

std::optional<SelectionRead> read_selection(const SelectionAsk& ask) {
  Connection connection;
  connection.c = xcb_connect(nullptr, nullptr);
  if (connection.c == nullptr || xcb_connection_has_error(connection.c)) return std::nullopt;
  return Reader(connection.c, ask).run();
}

}  // namespace zarp::clip
