// Test support: protocol-buffers messages written field by field, and gzip,
// for bodies and table data whose exact bytes a test needs to choose
// (malformed fields, references out of range) that no schema would write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zarp::apple_notes::testing {

// Fields are appended in call order and nothing is checked, so a test can repeat numbers or mix
// kinds freely. Each writer returns the object itself for chaining.
struct Proto {
  std::string bytes;

  static void put_varint(std::string& out, std::uint64_t value) {
    // Seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes AC
    // 02, and 0 still writes one byte.
    while (value >= 0x80) {
      out += static_cast<char>((value & 0x7f) | 0x80);
      value >>= 7;
    }
    out += static_cast<char>(value);
  }
  Proto& varint(std::uint64_t number, std::uint64_t value) {
    put_varint(bytes, number << 3);
    put_varint(bytes, value);
    return *this;
  }
  Proto& field(std::uint64_t number, std::string_view value) {
    // The low three bits of the tag are the wire type, 2 for length-prefixed and 0 for a varint,
    // so field 2 starts with 0x12.
    put_varint(bytes, (number << 3) | 2);
    put_varint(bytes, value.size());
    bytes.append(value);
    return *this;
  }
  // Copies the bytes inner has at this moment; fields added to it later do not arrive.
  Proto& message(std::uint64_t number, const Proto& inner) { return field(number, inner.bytes); }
};

inline std::string gzip(std::string_view data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Sized so that a single Z_FINISH call can complete, which is why anything but Z_STREAM_END
  // below is an error.
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One attribute run of a note body.
struct RunSpec {
  std::uint64_t length = 0;
  // 0 cannot mean "none" here, since it is the style of a top heading.
  std::int64_t style = -1;  // -1: no paragraph style
  std::int64_t indent = 0;
  int checklist = -1;  // -1 none, 0 open, 1 done
  bool quote = false;
  int emphasis = 0;
  bool strike = false;
  std::string link = {};
  std::string attachment_id = {};
  std::string attachment_uti = {};
};

inline Proto note_message(std::string_view text, const std::vector<RunSpec>& runs) {
  Proto note;
  note.field(2, text);
  for (const auto& r : runs) {
    Proto run;
    run.varint(1, r.length);
    // The style message is written only when one of its members is set, so a plain run has none at
    // all.
    if (r.style != -1 || r.indent || r.checklist >= 0 || r.quote) {
      Proto style;
      if (r.style != -1) style.varint(1, static_cast<std::uint64_t>(r.style));
      // A negative indent is sign-extended to 64 bits, so -3 takes ten bytes, as protocol buffers
      // encode negative integers.
      if (r.indent) style.varint(4, static_cast<std::uint64_t>(r.indent));
      // An open item writes its 0 explicitly; only -1 leaves the checklist out.
      if (r.checklist >= 0)
        style.message(5, Proto{}.field(1, "uuid").varint(2, static_cast<std::uint64_t>(r.checklist)));
      if (r.quote) style.varint(8, 1);
      run.message(2, style);
    }
    if (r.emphasis) run.varint(5, static_cast<std::uint64_t>(r.emphasis));
    if (r.strike) run.varint(7, 1);
    if (!r.link.empty()) run.field(9, r.link);
    if (!r.attachment_id.empty()) run.message(12, Proto{}.field(1, r.attachment_id).field(2, r.attachment_uti));
    note.message(5, run);
  }
  return note;
}

// The stored body: gzip around {2: {3: note}}.
inline std::string note_body(std::string_view text, const std::vector<RunSpec>& runs) {
  return gzip(Proto{}.message(2, Proto{}.message(3, note_message(text, runs))).bytes);
}

}  // namespace zarp::apple_notes::testing
