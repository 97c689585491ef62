/*
 * Walks the fields of a protocol buffer message without a schema. ProtoReader::next decodes one
 * field at a time, and the lookup functions run it over a whole message to pick fields by number.
 * Malformed input ends the walk just as the end of the data does, so fields before the damage are
 * still found. The returned views point into the caller's message, which must outlive them.
 */
#include "zarp/apple_notes/proto_fields.h"

#include "zarp/base/utf8.h"

namespace zarp::apple_notes {

namespace {

// Seven bits per byte, lowest group first: 0x85 0x01 gives 5 + (1 << 7) = 133. On failure `rest`
// may already have moved.
bool read_varint(std::string_view& rest, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (rest.empty()) return false;
    const auto byte = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    // The tenth byte may carry only the top bit of a 64-bit value.
    if (shift == 63 && (byte & 0x7e) != 0) return false;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

bool ProtoReader::next(ProtoField& field) {
  if (rest_.empty()) return false;
  std::string_view rest = rest_;
  std::uint64_t key = 0;
  if (!read_varint(rest, key)) return done();
  // A key of 0x12 is 18, which splits into field number 2 and wire type 2.
  field = ProtoField{key >> 3, static_cast<int>(key & 7), 0, {}};
  switch (field.wire_type) {
    case 0:
      if (!read_varint(rest, field.varint)) return done();
      break;
    case 1:
      // Fixed-width values are stepped over; the field is reported without its content.
      if (rest.size() < 8) return done();
      rest.remove_prefix(8);
      break;
    case 2: {
      std::uint64_t length = 0;
      // The length is compared as 64 bits, before the cast could shorten it.
      if (!read_varint(rest, length) || length > rest.size()) return done();
      field.bytes = rest.substr(0, static_cast<std::size_t>(length));
      rest.remove_prefix(static_cast<std::size_t>(length));
      break;
    }
    case 5:
      if (rest.size() < 4) return done();
      rest.remove_prefix(4);
      break;
    default: return done();
  }
  rest_ = rest;
  return true;
}

bool ProtoReader::done() {
  // Emptying the rest makes every later call to next return false as well.
  rest_ = {};
  return false;
}

// The first field with this number decides, even if its wire type is wrong; proto_varint_field
// instead looks on for one that fits.
std::optional<std::string_view> proto_message_field(std::string_view message, std::uint64_t number) {
  ProtoReader reader(message);
  ProtoField field;
  while (reader.next(field))
    if (field.number == number) return field.wire_type == 2 ? std::optional(field.bytes) : std::nullopt;
  return std::nullopt;
}

std::optional<std::uint64_t> proto_varint_field(std::string_view message, std::uint64_t number) {
  ProtoReader reader(message);
  ProtoField field;
  while (reader.next(field))
    if (field.number == number && field.wire_type == 0) return field.varint;
  return std::nullopt;
}

std::vector<std::string_view> proto_repeated_field(std::string_view message, std::uint64_t number) {
  std::vector<std::string_view> out;
  ProtoReader reader(message);
  ProtoField field;
  while (reader.next(field))
    if (field.number == number && field.wire_type == 2) out.push_back(field.bytes);
  return out;
}

std::vector<std::string_view> proto_string_fields(std::string_view message, std::uint64_t number) {
  std::vector<std::string_view> out;
  // Invalid strings are dropped, so an index here may differ from the one in proto_repeated_field.
  for (auto bytes : proto_repeated_field(message, number))
    if (is_valid_utf8(bytes)) out.push_back(bytes);
  return out;
}

}  // namespace zarp::apple_notes
