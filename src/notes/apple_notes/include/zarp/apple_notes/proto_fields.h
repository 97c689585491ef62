// A small reader of the protocol-buffers wire format for the stored Apple
// Notes bodies and table data: fields front to back, no schema. A field that
// cannot be read (a varint over 64 bits or past the end, a length past the
// end, wire types 3, 4, 6, 7) ends the message quietly; what was read stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zarp::apple_notes {

struct ProtoField {
  std::uint64_t number = 0;
  int wire_type = 0;
  std::uint64_t varint = 0;  // wire type 0
  std::string_view bytes;    // wire type 2
};

class ProtoReader {
 public:
  explicit ProtoReader(std::string_view message) : rest_(message) {}
  // The next field, or false at the end or at a field that cannot be read.
  bool next(ProtoField& field);

 private:
  bool done();  // ends the message
  std::string_view rest_;
};

// The first field numbered `number`: its bytes when it is length-delimited,
// else (or when there is none) nothing.
std::optional<std::string_view> proto_message_field(std::string_view message, std::uint64_t number);
// The first varint field numbered `number`; other wire types of that number are passed over.
std::optional<std::uint64_t> proto_varint_field(std::string_view message, std::uint64_t number);
// Every length-delimited field numbered `number`, in order.
std::vector<std::string_view> proto_repeated_field(std::string_view message, std::uint64_t number);
// The same, keeping only those that are valid UTF-8.
std::vector<std::string_view> proto_string_fields(std::string_view message, std::uint64_t number);

}  // namespace zarp::apple_notes
