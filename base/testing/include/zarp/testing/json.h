// The JSON a test writes out as text: j(R"({"id": 1})").
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "zarp/base/json.h"

namespace zarp::test_support {

// A text that does not parse fails the test, with the reason and the text,
// and gives null.
inline Json j(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) {
    ADD_FAILURE() << "not JSON (" << parsed.error() << "): " << text;
    return Json();
  }
  return std::move(parsed).value();
}

}  // namespace zarp::test_support
