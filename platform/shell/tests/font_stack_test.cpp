// The root font stack pruned against a real fontconfig: a configuration of
// our own holding two known fonts (DejaVu Sans and Serif) and a few aliases
// of each binding, so the answers do not depend on the machine's fonts.
#include "font_stack.h"
#include "root_font_stack.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zarp::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

class OneFontConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-font-stack-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(fs::exists(kDejaVuSans) && fs::exists(kDejaVuSerif)) << "Debian's fonts-dejavu-core provides them";
    fs::create_directories(dir_ / "fonts");
    fs::copy_file(kDejaVuSans, dir_ / "fonts" / "DejaVuSans.ttf");
    fs::copy_file(kDejaVuSerif, dir_ / "fonts" / "DejaVuSerif.ttf");
    const fs::path file = dir_ / "fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                        << "<fontconfig>\n  <dir>" << (dir_ / "fonts").string() << "</dir>\n  <cachedir>"
                        << (dir_ / "cache").string()
                        << "</cachedir>\n"
                        // the same font under another name, bound as strongly as the name
                        << "  <alias binding=\"same\"><family>Alias Same</family>"
                           "<accept><family>DejaVu Sans</family></accept></alias>\n"
                        // preferred before the name: a weak binding WebKit still takes
                        << "  <alias><family>Alias Preferred</family>"
                           "<prefer><family>DejaVu Sans</family></prefer></alias>\n"
                        // only a default after the name: not the family asked for
                        << "  <alias><family>Alias Default</family>"
                           "<default><family>DejaVu Sans</family></default></alias>\n"
                        << "</fontconfig>\n";
    config_ = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoad(config_, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config_));
  }

  void TearDown() override {
    if (config_) FcConfigDestroy(config_);
    fs::remove_all(dir_);
  }

  std::string pruned(std::string_view stack, const std::string& ui_font = "Sans") {
    return format_font_stack(installed_font_stack(parse_font_stack(stack), ui_font, config_));
  }

  fs::path dir_;
  FcConfig* config_ = nullptr;
};

TEST_F(OneFontConfig, WhatFontconfigServesAsTheFamilyAskedFor) {
  struct Case {
    const char* family;
    bool served;
  };
  for (auto [family, served] : {Case{"DejaVu Sans", true}, Case{"dejavu sans", true}, Case{"Cantarell", false},
                                Case{"Noto Sans CJK SC", false}, Case{"Alias Same", true},
                                Case{"Alias Preferred", true}, Case{"Alias Default", false}, Case{"DejaVu Serif", true},
                                // generic aliases: whatever fontconfig answers
                                Case{"Sans", true}, Case{"sans-serif", true}, Case{"system-ui", false}})
    EXPECT_EQ(fontconfig_serves(config_, family), served) << family;
}

TEST_F(OneFontConfig, TheRootStackKeepsWhatIsInstalledAndTheGenericFallback) {
  // GTK's "Sans" under a bare X server draws DejaVu Sans, the family after
  // system-ui once the missing ones are gone; so does GTK naming no font.
  EXPECT_EQ(pruned(kRootFontStack), "'DejaVu Sans', sans-serif");
  EXPECT_EQ(pruned(kRootFontStack, ""), "'DejaVu Sans', sans-serif");
  EXPECT_EQ(pruned(kRootFontStack, "DejaVu Sans"), "'DejaVu Sans', sans-serif");
  // An interface font of its own keeps system-ui; so does the end of the stack.
  EXPECT_EQ(pruned(kRootFontStack, "DejaVu Serif"), "system-ui, 'DejaVu Sans', sans-serif");
  EXPECT_EQ(pruned("'Cantarell', system-ui"), "system-ui");
  // An interface font the machine lacks falls through to the next family.
  EXPECT_EQ(pruned("system-ui, 'DejaVu Serif'", "Cantarell"), "'DejaVu Serif'");
  // The other generics always stay, in their places.
  EXPECT_EQ(pruned("'Cantarell', monospace, 'Alias Same', serif"), "monospace, 'Alias Same', serif");
  // Nothing served and no generic: the stack stays whole rather than empty.
  EXPECT_EQ(pruned("'Cantarell', 'Noto Sans'"), "'Cantarell', 'Noto Sans'");
}

TEST(FontStackText, ReadsAndWritesCssFamilyLists) {
  struct Case {
    const char* css;
    const char* written;
  };
  for (auto [css, written] : {
           Case{"system-ui, 'Cantarell', \"Noto Sans\", sans-serif", "system-ui, 'Cantarell', 'Noto Sans', sans-serif"},
           // unquoted names: their words joined by one space; not keywords
           Case{"  DejaVu \n  Sans ,serif", "'DejaVu Sans', serif"},
           // a quoted keyword is a family of that name
           Case{"'sans-serif', sans-serif", "'sans-serif', sans-serif"},
           // escapes in and out
           Case{"'It\\'s', \"Back\\\\slash\"", "'It\\'s', 'Back\\\\slash'"},
           Case{"", ""},
       })
    EXPECT_EQ(format_font_stack(parse_font_stack(css)), written) << css;
}

}  // namespace
}  // namespace zarp::shell
