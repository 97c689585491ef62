/*
 * Writes a Value as text that shows both its kind and its content, so that Integer(1) and
 * Text("1") can be told apart.
 */
#include "zarp/db/sqlite/value.h"

#include <cmath>
#include <cstdio>

#include "zarp/base/json.h"

namespace zarp::db::sqlite {

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// NaN and the infinities have no JSON number form, so they are handled before format_json_float.
std::string real_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  return format_json_float(d);
}

}  // namespace

std::string value_form(const Value& v) {
  switch (v.index()) {
    case 0: return "Null";
    case 1: return "Integer(" + std::to_string(std::get<std::int64_t>(v)) + ")";
    case 2: return "Real(" + real_text(std::get<double>(v)) + ")";
    case 3: return "Text(" + quoted(std::get<std::string>(v)) + ")";
    // Bytes print in decimal: 0x01 0xff gives Blob([1, 255]).
    default: {
      std::string out = "Blob([";
      const auto& b = std::get<Blob>(v);
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(b[i]);
      }
      return out + "])";
    }
  }
}

}  // namespace zarp::db::sqlite
