// The package readers, the canonical encoding and the package check: each
// rule of the check as a row that breaks a valid package in one place, the
// limits at their edge, and the digest's independence from the input's form.
#include <gtest/gtest.h>

#include <functional>

#include "zarp/base/crypto.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {
namespace {

// The files stand out of path order, and the second text holds quotes, a control character and a
// slash, so the encoding test can see sorting and escaping at work. ReaderRefusals edits this text
// by searching for exact pieces of it, spacing included.
constexpr std::string_view kValidText = R"({"manifest":{"id":"dev.timer","version":"0.0.0-dev","apiVersion":2,
  "runtime":{"kind":"webview","entry":"main.js"},"permissions":["storage","ui.island"],"commands":["start","stop"],
  "hostApi":{"min":2,"max":2},
  "contributions":[{"id":"card","surface":"island","component":"card","permission":"ui.island","commands":["start"]}]},
  "files":{"main.js":"export default 1;","lib/util.js":"export const a = \"\u0001/\";"}})";

// Returns a fresh package on every call, so a test may change its copy freely. ASSERT_TRUE cannot
// be used here because it returns void from the enclosing function.
DevPackage valid_package() {
  auto package = read_package(kValidText);
  EXPECT_TRUE(package.ok()) << package.error();
  return *package;
}

// The reverse of the manifest's order of permissions, so every check that passes with these grants
// also shows that their order does not count.
const std::vector<std::string> kGrants{"ui.island", "storage"};

TEST(PluginPackage, ReadsAndEncodesCanonically) {
  const DevPackage package = valid_package();
  EXPECT_EQ(encode_package(package),
            R"({"manifest":{"id":"dev.timer","version":"0.0.0-dev","apiVersion":2,)"
            R"("runtime":{"kind":"webview","entry":"main.js"},"permissions":["storage","ui.island"],)"
            R"("commands":["start","stop"],"hostApi":{"min":2,"max":2},"contributions":[{"id":"card",)"
            R"("surface":"island","component":"card","permission":"ui.island","commands":["start"]}]},)"
            R"("files":{"lib/util.js":"export const a = \"\u0001/\";","main.js":"export default 1;"}})");
}

TEST(PluginPackage, SameDigestWhateverTheInputForm) {
  // Members reordered, white space, escapes for plain characters.
  constexpr std::string_view kOther = R"({ "files" : {"lib/util.js":"export const a = \"\u0001\/\";",
    "main.js":"export \u0064efault 1;"},
    "manifest":{"commands":["start","stop"],"runtime":{"entry":"main.js","kind":"webview"},
      "contributions":[{"commands":["start"],"permission":"ui.island","component":"card","surface":"island","id":"card"}],
      "hostApi":{"max":2,"min":2},"permissions":["storage","ui.island"],"apiVersion":2,"version":"0.0.0-dev",
      "id":"dev.timer"}})";
  auto other = read_package(kOther);
  ASSERT_TRUE(other.ok()) << other.error();
  // Comparing the encodings first separates the causes: if this holds and the digests below still
  // differ, the fault lies in check_package and not in reading or encoding.
  EXPECT_EQ(encode_package(*other), encode_package(valid_package()));
  auto a = check_package(valid_package(), kGrants);
  auto b = check_package(*other, kGrants);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok());
  // Equal digests alone would also come from a check that ignored the package, so the value is
  // then rebuilt by hand. There the length 18 is that of the prefix without its terminator, and
  // the zero byte is added separately.
  EXPECT_EQ(*a, *b);
  // The digest covers the prefix, the canonical text and the client script.
  EXPECT_EQ(*a, sha256_hex(std::string("zarp-plugin-dev-v1", 18) + '\0' + encode_package(valid_package()) +
                           std::string(client_script())));
}

TEST(PluginPackage, ReaderRefusals) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string base(kValidText);
  // Edits a copy of the valid text, so cases do not build on one another, and changes only the
  // first match. If the piece is not found, the expectation names it and std::string::replace then
  // throws out_of_range, so a stale pattern cannot pass as an unedited text.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string text = base;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return text;
  };
  // Each row stays well-formed JSON, except for the trailing text, so the refusal comes from the
  // schema: "missing commands" also removes the leading comma for that reason. A repeated member
  // is refused even when both values are equal. 4294967296 is 2^32, one more than a 32-bit
  // unsigned number holds.
  const std::vector<Case> cases = {
      {"unknown package member", replace(R"("files":{)", R"("extra":1,"files":{)")},
      {"unknown manifest member", replace(R"("id":"dev.timer")", R"("id":"dev.timer","icon":"x")")},
      {"unknown runtime member", replace(R"("kind":"webview")", R"("kind":"webview","x":1)")},
      {"unknown host api member", replace(R"("min":2)", R"("min":2,"step":1)")},
      {"unknown contribution member", replace(R"("component":"card")", R"("component":"card","x":"y")")},
      {"repeated manifest member", replace(R"("version":"0.0.0-dev")", R"("version":"0.0.0-dev","version":"1")")},
      {"repeated runtime member", replace(R"("kind":"webview")", R"("kind":"webview","kind":"webview")")},
      {"missing commands", replace(R"(,"commands":["start","stop"])", "")},
      {"negative api version", replace(R"("apiVersion":2)", R"("apiVersion":-2)")},
      {"api version with fraction", replace(R"("apiVersion":2)", R"("apiVersion":2.0)")},
      {"api version with exponent", replace(R"("apiVersion":2)", R"("apiVersion":2e0)")},
      {"api version above u32", replace(R"("apiVersion":2)", R"("apiVersion":4294967296)")},
      {"file that is no text", replace(R"("main.js":"export default 1;")", R"("main.js":1)")},
      {"trailing text", base + "x"},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_package(c.text).ok()) << c.name;
  // Repeats the value reader cannot see are the text reader's; a repeated
  // file path keeps its later text.
  auto twice =
      read_package(replace(R"("main.js":"export default 1;")", R"("main.js":"old","main.js":"export default 2;")"));
  ASSERT_TRUE(twice.ok()) << twice.error();
  // The same kind of repeat is refused in the manifest and the runtime above; only the files map,
  // walked by read_files, lets the later entry win.
  EXPECT_EQ(twice->files.at("main.js"), "export default 2;");
  // null optionals read as absent; an empty list stays present.
  auto nulls = read_package(replace(R"("hostApi":{"min":2,"max":2})", R"("hostApi":null)"));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_FALSE(nulls->manifest.host_api.has_value());
  // A null hostApi leaves no trace in the canonical text, so it gives the same digest as leaving
  // the member out.
  EXPECT_EQ(encode_package(*nulls).find("hostApi"), std::string::npos);
  // 2^32 - 1 is the largest value the field holds. The reader checks only the type; which API
  // versions are acceptable is decided by check_package, which refuses even 3.
  EXPECT_EQ(4294967295u,
            read_package(replace(R"("apiVersion":2)", R"("apiVersion":4294967295)"))->manifest.api_version);
}

TEST(PluginPackage, ValueReaderRefusesUnknownMembers) {
  // Parsing directly goes round read_package, so no repeats are recorded and only the member
  // tables are at work.
  Json value = Json::parse(kValidText);
  ASSERT_TRUE(read_package_value(value).ok());
  // The extra member sits two levels down, which shows that strictness reaches nested records. The
  // same value passed just before, so this addition is the sole cause of the refusal.
  value["manifest"]["runtime"]["extra"] = true;
  EXPECT_FALSE(read_package_value(value).ok());
}

using Edit = std::function<void(DevPackage&, std::vector<std::string>&)>;

// The edit receives the grants as well as the package, since several rules compare the two.
struct CheckCase {
  const char* name;
  Edit edit;
  bool passes;
};

TEST(PluginPackage, CheckRules) {
  // Every failing row should break one rule only: all refusals carry the same error code, so a
  // second fault in a row would hide that the intended rule had stopped working. Limits come in
  // pairs around the edge, such as "dev." plus 76 letters for 80 bytes and plus 77 for 81.
  const std::vector<CheckCase> cases = {
      {"valid as read", [](DevPackage&, auto&) {}, true},
      {"api version 3", [](DevPackage& p, auto&) { p.manifest.api_version = 3; }, false},
      {"runtime kind", [](DevPackage& p, auto&) { p.manifest.runtime.kind = "worker"; }, false},
      {"dev. alone", [](DevPackage& p, auto&) { p.manifest.id = "dev."; }, true},
      {"upper-case id", [](DevPackage& p, auto&) { p.manifest.id = "dev.Timer"; }, false},
      {"underscore in id", [](DevPackage& p, auto&) { p.manifest.id = "dev.my_timer"; }, false},
      {"81-byte id", [](DevPackage& p, auto&) { p.manifest.id = "dev." + std::string(77, 'a'); }, false},
      {"80-byte id", [](DevPackage& p, auto&) { p.manifest.id = "dev." + std::string(76, 'a'); }, true},
      {"dev id with release version", [](DevPackage& p, auto&) { p.manifest.version = "1.0.0"; }, false},
      {"official id, release version",
       [](DevPackage& p, auto&) {
         // Id and version change together, because the check ties them: an official id needs a
         // release version and a dev id the dev version. The neighbouring rows change one of the
         // two and fail.
         p.manifest.id = "zarp.countdown";
         p.manifest.version = "1.20.3";
       },
       true},
      {"official id, dev version", [](DevPackage& p, auto&) { p.manifest.id = "zarp.countdown"; }, false},
      {"other id", [](DevPackage& p, auto&) { p.manifest.id = "com.timer"; }, false},
      {"3-byte id", [](DevPackage& p, auto&) { p.manifest.id = "dev"; }, false},
      {"entry missing from files", [](DevPackage& p, auto&) { p.manifest.runtime.entry = "other.js"; }, false},
      {"entry is not a package path", [](DevPackage& p, auto&) { p.manifest.runtime.entry = "/main.js"; }, false},
      {"root entry.js", [](DevPackage& p, auto&) { p.files["entry.js"] = ""; }, false},
      {"root sdk.js", [](DevPackage& p, auto&) { p.files["sdk.js"] = ""; }, false},
      {"entry.js inside a folder", [](DevPackage& p, auto&) { p.files["a/entry.js"] = ""; }, true},
      {"file ending .css", [](DevPackage& p, auto&) { p.files["style.css"] = ""; }, false},
      {"32 files",
       [](DevPackage& p, auto&) {
         // The loop is bounded by the map's size, not by i: the valid package has two files, so
         // f0.js to f29.js bring it to 32.
         for (int i = 0; p.files.size() < 32; ++i) p.files["f" + std::to_string(i) + ".js"] = "";
       },
       true},
      {"33 files",
       [](DevPackage& p, auto&) {
         for (int i = 0; p.files.size() < 33; ++i) p.files["f" + std::to_string(i) + ".js"] = "";
       },
       false},
      {"file of 512 KiB", [](DevPackage& p, auto&) { p.files["big.js"] = std::string(524'288, 'x'); }, true},
      {"file one byte longer", [](DevPackage& p, auto&) { p.files["big.js"] = std::string(524'289, 'x'); }, false},
      {"grants in another order",
       [](DevPackage&, auto& g) {
         g = {"storage", "ui.island"};
       },
       true},
      {"grant missing", [](DevPackage&, auto& g) { g = {"storage"}; }, false},
      {"extra grant", [](DevPackage&, auto& g) { g.push_back("ui.tray"); }, false},
      {"repeated grant",
       [](DevPackage&, auto& g) {
         // Three entries but only two distinct names, so a comparison as sets would wrongly accept
         // this row.
         g = {"storage", "ui.island", "storage"};
       },
       false},
      {"repeated permission",
       [](DevPackage& p, auto& g) {
         // The grant is added along with the permission so that the two lists still agree and the
         // repeat is the only fault. The next row does the same for an unknown name.
         p.manifest.permissions.push_back("storage");
         g.push_back("storage");
       },
       false},
      {"unknown permission",
       [](DevPackage& p, auto& g) {
         p.manifest.permissions.push_back("network");
         g.push_back("network");
       },
       false},
      {"repeated command", [](DevPackage& p, auto&) { p.manifest.commands.push_back("stop"); }, false},
      {"command with a space", [](DevPackage& p, auto&) { p.manifest.commands.push_back("go on"); }, false},
      {"17 commands",
       [](DevPackage& p, auto&) {
         // Two commands are there already, so c0 to c14 make 17. The names are distinct, which
         // keeps the rule on repeated commands out of this row.
         for (int i = 0; p.manifest.commands.size() < 17; ++i) p.manifest.commands.push_back("c" + std::to_string(i));
       },
       false},
      {"host api 1 to 3",
       [](DevPackage& p, auto&) {
         // The range 1 to 3 includes the 2 of the valid package and is still refused, so
         // containing the right version is not enough.
         p.manifest.host_api = HostApi{1, 3};
       },
       false},
      {"no host api", [](DevPackage& p, auto&) { p.manifest.host_api.reset(); }, true},
      {"empty contributions", [](DevPackage& p, auto&) { p.manifest.contributions.emplace(); }, true},
      {"page contribution with ui.island",
       [](DevPackage& p, auto&) { (*p.manifest.contributions)[0].surface = "page"; }, false},
      {"permission not in the manifest",
       [](DevPackage& p, auto&) {
         (*p.manifest.contributions)[0].surface = "tray";
         (*p.manifest.contributions)[0].permission = "ui.tray";
       },
       false},
      {"two contributions on one surface",
       [](DevPackage& p, auto&) {
         // A copy with a new id, leaving the shared surface as the fault. It is taken before
         // push_back, which may move the vector's elements.
         Contribution second = (*p.manifest.contributions)[0];
         second.id = "other";
         p.manifest.contributions->push_back(second);
       },
       false},
      {"two contributions with one id",
       [](DevPackage& p, auto& g) {
         // The tray permission is both declared and granted, so the second contribution is refused
         // for its id "card" and not for its surface or permission.
         p.manifest.permissions.push_back("ui.tray");
         g.push_back("ui.tray");
         Contribution second{"card", "tray", "card", "ui.tray", {}};
         p.manifest.contributions->push_back(second);
       },
       false},
      {"contribution command not offered",
       [](DevPackage& p, auto&) { (*p.manifest.contributions)[0].commands = {"reset"}; }, false},
      {"repeated contribution command",
       [](DevPackage& p, auto&) {
         (*p.manifest.contributions)[0].commands = {"start", "start"};
       },
       true},
      {"component other than card", [](DevPackage& p, auto&) { (*p.manifest.contributions)[0].component = "list"; },
       false},
  };
  for (const CheckCase& c : cases) {
    // Package and grants are rebuilt for each row, so no edit carries over into the next.
    DevPackage package = valid_package();
    std::vector<std::string> grants = kGrants;
    c.edit(package, grants);
    auto digest = check_package(package, grants);
    EXPECT_EQ(digest.ok(), c.passes) << c.name << (digest.ok() ? "" : ": " + digest.error());
    if (!digest.ok()) {
      EXPECT_EQ(digest.error(), errors::kInvalidPackage) << c.name;
    }
  }
}

TEST(PluginPackage, SizeLimitOfTheCanonicalText) {
  DevPackage package = valid_package();
  const std::size_t base = encode_package(package).size();
  // Each added file costs its path, quotes, colon, comma and text.
  package.files["pad.js"] = "";
  // Measured with an empty text, this is the cost of ,"pad.js":"" in the encoding: 12 bytes, 6 of
  // them the path.
  const std::size_t overhead = encode_package(package).size() - base;
  // What remains is the number of text bytes that would bring the encoding exactly to the limit.
  // The fill is plain x, which needs no escaping, so each character costs one byte.
  std::size_t rest = kMaxPackageBytes - base - overhead;
  // One file may not hold all the remaining bytes, so full-sized files are added until the rest
  // fits into pad.js.
  for (int i = 0; rest > kMaxFileBytes; ++i) {
    const std::string path = "p" + std::to_string(i) + ".js";
    // Swaps the 6 bytes of "pad.js" for the length of this path and adds the text: for "p0.js"
    // that is 12 - 6 + 5 + kMaxFileBytes - 4, or kMaxFileBytes + 7. The path length is taken from
    // the string because it grows at p10.js.
    const std::size_t cost = overhead - 6 + path.size() + kMaxFileBytes - 4;
    package.files[path] = std::string(kMaxFileBytes - 4, 'x');
    rest -= cost;
  }
  package.files["pad.js"] = std::string(rest, 'x');
  // Guards the arithmetic above: the results below mean something only if the text is exactly at
  // the limit, which still passes, while one more byte does not.
  ASSERT_EQ(encode_package(package).size(), kMaxPackageBytes);
  EXPECT_TRUE(check_package(package, kGrants).ok());
  package.files["pad.js"] += 'x';
  auto too_large = check_package(package, kGrants);
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), errors::kPackageTooLarge);
  // Too large and wrong elsewhere: the other fault is reported.
  package.manifest.api_version = 1;
  // Going from 2 to 1 keeps the number one digit long, so the text is still a byte too large and
  // both faults are present at once.
  EXPECT_EQ(check_package(package, kGrants).error(), errors::kInvalidPackage);
}

TEST(PluginPackage, ReleaseVersionRule) {
  struct Case {
    const char* text;
    // Empty means that the text must be refused.
    std::optional<PluginVersion> version;
  };
  // A part may have up to eight digits, so 99999999 passes and 123456789 does not. A zero may
  // stand alone but not lead another digit, and signs, empty parts and suffixes are refused.
  const std::vector<Case> cases = {
      {"1.2.3", PluginVersion{1, 2, 3}},
      {"0.0.0", PluginVersion{0, 0, 0}},
      {"99999999.10.0", PluginVersion{99999999, 10, 0}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.0.0", std::nullopt},
      {"123456789.0.0", std::nullopt},
      {"0.0.0-dev", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_plugin_version(c.text), c.version) << c.text;
}

TEST(PluginPackage, PackagePathRule) {
  // Empty, "." and ".." segments are refused, and the ending is case-sensitive, though ".js" alone
  // is enough of a name. The last two rows sit at the length limit: 157 letters plus ".js" make
  // 160 bytes, which pass, and 161 do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.js", true},
      {"lib/util.js", true},
      {".js", true},
      {"a/../b.js", false},
      {"./a.js", false},
      {"/a.js", false},
      {"a//b.js", false},
      {"a/", false},
      {"a.JS", false},
      {"a.css", false},
      {"a b.js", false},
      {"a\\b.js", false},
      {"é.js", false},
      {"a%20b.js", false},
      {std::string(157, 'a') + ".js", true},
      {std::string(158, 'a') + ".js", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_package_path(path), expected) << path;
}

}  // namespace
}  // namespace zarp::plugin_webview
