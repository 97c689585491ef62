// The sign-in result page's built-in data: the page template, the appearance
// manifest (theme names and palettes), the two message catalogues and the
// icons of the services. Generated from the files in page/ at build time.
#pragma once

#include <string_view>

namespace zarp::oauth::assets {

extern const std::string_view kTemplate;
extern const std::string_view kAppearance;  // JSON: themes, darkThemes, css
extern const std::string_view kMessagesZh;  // JSON catalogue
extern const std::string_view kMessagesEn;

struct Icon {
  std::string_view key;
  std::string_view kind;  // "png" (base64 below) or "svg+xml" (SVG text)
  std::string_view data;
};
extern const Icon kIcons[8];

}  // namespace zarp::oauth::assets
