/*
 * Turns a Json value into text, either compact or indented by two spaces. Both entry points run
 * the same recursive writer, which appends to one output string and tells the styles apart by the
 * sign of indent. Values without a JSON form are replaced so that output can go on: non-finite
 * floats become null and invalid UTF-8 is repaired. Recursion follows the nesting of the value, so
 * deep input uses call stack.
 */
#include <charconv>
#include <cmath>

#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp {
namespace {

void write_string(std::string& out, std::string_view raw) {
  // Declared outside the block because raw may point into it for the rest of the function.
  std::string repaired;
  if (!is_valid_utf8(raw)) {
    repaired = utf8_lossy(raw);
    raw = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <typename Int>
void write_integer(std::string& out, Int value) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion always fits and
  // its error code can be ignored.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

// indent < 0: compact.
void write_value(std::string& out, const Json& v, int indent, int depth) {
  // Call only with indent >= 0, since a negative product would turn into a huge size. Level 3 at
  // indent 2 gives six spaces.
  auto newline = [&](int level) {
    out.push_back('\n');
    out.append(static_cast<size_t>(level * indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_unsigned: write_integer(out, v.get<uint64_t>()); break;
    case Json::value_t::number_integer: write_integer(out, v.get<int64_t>()); break;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      out += std::isfinite(d) ? format_json_float(d) : "null";
      break;
    }
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    // Written as an array of numbers such as [1,255], on one line even in the indented style.
    case Json::value_t::binary: {
      out.push_back('[');
      bool first = true;
      for (uint8_t b : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        write_integer(out, static_cast<unsigned>(b));
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : v) {
        if (!first) out.push_back(',');
        first = false;
        if (indent >= 0) newline(depth + 1);
        write_value(out, item, indent, depth + 1);
      }
      // An empty array skips this and stays "[]" on one line.
      if (indent >= 0 && !first) newline(depth);
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        if (indent >= 0) newline(depth + 1);
        write_string(out, key);
        out += indent >= 0 ? ": " : ":";
        write_value(out, item, indent, depth + 1);
      }
      if (indent >= 0 && !first) newline(depth);
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string dump_json(const Json& value) {
  std::string out;
  write_value(out, value, -1, 0);
  return out;
}

// {"a":[1]} puts "a" two spaces in and 1 four spaces in; no newline follows the last brace.
std::string dump_json_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

}  // namespace zarp
