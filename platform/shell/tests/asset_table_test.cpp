/*
 * Checks how embedded files are found and inflated, and what the content security policy lets a
 * page load. Table compresses texts with zlib and keeps them beside the EmbeddedAsset entries
 * built on them, so a result can be compared with its source. The entries go to find_asset by
 * path, to inflate_asset directly, or through InflatedAssets, which keeps the bytes it gave out.
 * The Csp tests compare policy text, whole or by directive.
 */
#include "asset_table.h"
#include "csp.h"
#include "zarp/checkout/paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarp::shell {
namespace {

// The entries point into streams, so a Table must outlive their use, and the entries of a copied
// Table would still point into the first one.
struct Table {
  using Files = std::vector<std::pair<std::string, std::string>>;
  explicit Table(Files files) {
    for (auto& [path, text] : files) {
      // size goes in as the room in z and comes back from compress() as the bytes written, so z is
      // cut to it afterwards. An empty text still gives a stream of a few bytes.
      uLongf size = compressBound(static_cast<uLong>(text.size()));
      std::vector<unsigned char> z(size);
      compress(z.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
      z.resize(size);
      streams.push_back(std::move(z));
      raw.push_back(text);
      paths.push_back(path);
    }
    // Entries are made once all files are stored, when the vectors no longer grow and move their
    // elements.
    for (std::size_t i = 0; i < paths.size(); ++i)
      assets.push_back({paths[i], "text/plain", streams[i].data(), streams[i].size(), raw[i].size()});
  }
  std::vector<std::string> paths, raw;
  std::vector<std::vector<unsigned char>> streams;
  std::vector<EmbeddedAsset> assets;
};

TEST(AssetTable, RoutesWithoutExtensionServeIndexAndMissingFilesAre404) {
  Table t({{"/index.html", "<html>"}, {"/assets/app-1.js", "js"}, {"/icons/logo.svg", "svg"}});
  struct Case {
    const char* path;
    const char* served;  // nullptr: 404
  };
  // An extension decides. With one, the path must name a file in the table once the query is cut:
  // /assets/app-1.js?v=2 finds /assets/app-1.js, /favicon.ico finds nothing. Without one, as in
  // /mcp/deep/route, it is a route and gets /index.html.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/assets/app-1.js?v=2", "/assets/app-1.js"},
      {"/onboarding", "/index.html"},
      {"/projects/", "/index.html"},
      {"/tray?x=1", "/index.html"},
      {"/mcp/deep/route", "/index.html"},
      {"/assets/missing.js", nullptr},
      {"/favicon.ico", nullptr},
      {"/.hidden", "/index.html"},  // a leading dot is a name, not an extension
  };
  for (const auto& c : cases) {
    const EmbeddedAsset* a = find_asset(t.assets, c.path);
    if (!c.served) {
      EXPECT_EQ(a, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(a, nullptr) << c.path;
    EXPECT_EQ(a->path, c.served) << c.path;
  }
}

TEST(AssetTable, NoIndexMeansRoutesAre404) {
  // The fallback for routes needs /index.html in the table; with /app.js alone, even / finds
  // nothing.
  Table t(Table::Files{{"/app.js", "js"}});
  EXPECT_EQ(find_asset(t.assets, "/"), nullptr);
  EXPECT_EQ(find_asset(t.assets, "/onboarding"), nullptr);
}

TEST(AssetTable, InflatesAndRejectsDamagedStreams) {
  std::string big(100000, 'x');
  // Every seventh character varies: index 0 gives a, 7 gives h, and 28 gives c, as 28 % 26 is 2.
  // The pattern repeats after 182 characters.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  // The last text is 6 characters but 18 bytes in UTF-8, and raw_size counts bytes.
  Table t({{"/big.txt", big}, {"/empty.txt", ""}, {"/zh.txt", "日程与时间块"}});
  for (std::size_t i = 0; i < t.assets.size(); ++i) {
    auto inflated = inflate_asset(t.assets[i]);
    ASSERT_TRUE(inflated) << t.paths[i];
    EXPECT_EQ(inflated.value(), t.raw[i]);
  }
  // The copied entry shares the stream but claims 99999 bytes where 100000 come out: a mismatch is
  // an error, not a shortened text.
  EmbeddedAsset wrong_size = t.assets[0];
  wrong_size.raw_size -= 1;
  EXPECT_FALSE(inflate_asset(wrong_size));
  // The stream is copied before a byte is flipped, so the Table's own entry stays whole. Its
  // length does not change, only its contents.
  std::vector<unsigned char> garbage(t.streams[0]);
  garbage[garbage.size() / 2] ^= 0xff;
  EmbeddedAsset damaged = t.assets[0];
  damaged.data = garbage.data();
  auto result = inflate_asset(damaged);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "embedded asset /big.txt is damaged");
}

// Each asset is inflated once: later requests get the kept bytes; a damaged
// asset keeps failing rather than being kept.
TEST(AssetTable, InflatedAssetsAreKeptAfterTheFirstRequest) {
  Table t({{"/index.html", "<!doctype html>"}, {"/app.js", std::string(50000, 'j')}, {"/empty.txt", ""}});
  std::vector<unsigned char> garbage(t.streams[1]);
  garbage[garbage.size() / 2] ^= 0xff;
  EmbeddedAsset damaged = t.assets[1];
  damaged.data = garbage.data();

  InflatedAssets kept;
  for (std::size_t i = 0; i < t.assets.size(); ++i) {
    auto first = kept.bytes(t.assets[i]);
    auto again = kept.bytes(t.assets[i]);
    ASSERT_TRUE(first && again) << t.paths[i];
    EXPECT_EQ(first.value(), t.raw[i]);
    // Equal addresses show that both calls gave the same kept bytes; equal text would also pass
    // after a second inflation.
    EXPECT_EQ(again.value().data(), first.value().data()) << t.paths[i] << " was inflated again";
  }
  // The intact /app.js is already kept by now, so a matching path must not be enough to answer for
  // the damaged copy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = kept.bytes(damaged);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "embedded asset /app.js is damaged");
  }
}

// What an entry document loads from the application itself, in the form
// Vite writes it; other origins, inline data and routes are left alone.
TEST(AssetTable, EntryDocumentFilesAreItsOwnScriptsAndStyles) {
  const std::string html =
      "<!doctype html><html><head>"
      "<script src=\"/theme-boot.js\"></script>"
      "<script type=\"module\" crossorigin src=\"/assets/index-BtF.js\"></script>"
      "<link rel=\"modulepreload\" crossorigin href=\"/assets/vendor-9a.js?v=1\">"
      "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-DU4.css\">"
      "<link rel=\"icon\" href=\"data:,\">"
      "<link rel=\"preconnect\" href=\"https://tiles.example.org/x.js\">"
      "<script src=\"//cdn.example.org/lib.js\"></script>"
      "<a href=\"/onboarding\">guide</a>"
      "<img src=\"relative.png\">"
      "<script src=\"/unterminated.js";
  // Files come in document order with their queries kept. //cdn.example.org starts with a slash
  // but names another host, and the last src has no closing quote, so neither is listed.
  EXPECT_EQ(entry_document_files(html),
            (std::vector<std::string>{"/theme-boot.js", "/assets/index-BtF.js", "/assets/vendor-9a.js?v=1",
                                      "/assets/index-DU4.css"}));
  EXPECT_TRUE(entry_document_files("").empty());
}

// Inflated ahead on a thread of its own, the entry document and its files
// are what a request then gets, without inflating them again; a file the
// document does not name, and a table without an entry document, are left to
// their first request.
TEST(AssetTable, EntryDocumentAndItsFilesAreInflatedAhead) {
  const std::string bundle(300000, 'b');
  Table t({{"/index.html",
            "<script type=\"module\" src=\"/assets/index-1.js\"></script>"
            "<link rel=\"stylesheet\" href=\"/assets/index-1.css\">"},
           {"/assets/index-1.js", bundle},
           {"/assets/index-1.css", "body{}"},
           {"/assets/notes-2.js", "notes"}});
  // Declared after t and so destroyed before it, while the streams read by the inflating thread
  // still exist.
  InflatedAssets kept;
  kept.inflate_entry_ahead(t.assets);
  kept.inflate_entry_ahead(t.assets);  // once per object
  // A request during the inflating ahead waits for it or inflates the file itself: same bytes either way.
  auto during = kept.bytes(t.assets[1]);
  ASSERT_TRUE(during);
  EXPECT_EQ(during.value(), bundle);
  for (std::size_t i = 0; i < t.assets.size(); ++i) {
    auto first = kept.bytes(t.assets[i]);
    auto again = kept.bytes(t.assets[i]);
    ASSERT_TRUE(first && again) << t.paths[i];
    EXPECT_EQ(first.value(), t.raw[i]);
    EXPECT_EQ(again.value().data(), first.value().data()) << t.paths[i];
  }
  // Whichever thread inflated the bundle, the request made meanwhile and this later one share one
  // copy.
  EXPECT_EQ(kept.bytes(t.assets[1]).value().data(), during.value().data());

  Table no_entry(Table::Files{{"/app.js", "js"}});
  InflatedAssets none;
  none.inflate_entry_ahead(no_entry.assets);
  EXPECT_EQ(none.bytes(no_entry.assets[0]).value(), "js");
}

// The policy served is the one the wire contract documents.
TEST(Csp, MatchesDocsIpc) {
  std::ifstream doc(zarp::checkout::source_path(ZARP_IPC_DOC));
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  // Takes the first code span that begins with default-src. With the backticks at 10 and 20,
  // substr(11, 9) gives characters 11 to 19, without either backtick.
  auto start = all.find("`default-src");
  ASSERT_NE(start, std::string::npos);
  auto end = all.find('`', start + 1);
  EXPECT_EQ(all.substr(start + 1, end - start - 1), kContentSecurityPolicy);
}

// A map service's origin is allowed to be fetched and drawn, nothing more.
TEST(Csp, MapOriginJoinsConnectAndImageSources) {
  struct Case {
    std::string_view origin;
    std::string_view connect;
    std::string_view img;
  };
  // The semicolon ending each expected string shows that the origin is the last source in its
  // directive. An empty origin leaves both directives as they were.
  const Case cases[] = {
      {"", "connect-src 'self' ipc: note-video: vault-file:;", "img-src 'self' data: blob: note-image: vault-file:;"},
      {"https://tiles.example.org", "connect-src 'self' ipc: note-video: vault-file: https://tiles.example.org;",
       "img-src 'self' data: blob: note-image: vault-file: https://tiles.example.org;"},
      {"http://127.0.0.1:8123", "connect-src 'self' ipc: note-video: vault-file: http://127.0.0.1:8123;",
       "img-src 'self' data: blob: note-image: vault-file: http://127.0.0.1:8123;"},
  };
  for (const auto& each : cases) {
    const std::string policy = with_map_origin(kContentSecurityPolicy, each.origin);
    EXPECT_NE(policy.find(each.connect), std::string::npos) << policy;
    EXPECT_NE(policy.find(each.img), std::string::npos) << policy;
    EXPECT_NE(policy.find("default-src 'self'; script-src 'self';"), std::string::npos) << policy;
  }
  // The order of the two calls matters: both append to connect-src, so the map origin comes first.
  EXPECT_EQ(content_security_policy(),
            with_connect_origin(with_map_origin(kContentSecurityPolicy, ZARP_MAP_ORIGIN_FOR_TESTS),
                                ZARP_WEATHER_ORIGIN_FOR_TESTS));
}

// A forecast service's origin may be fetched from, not drawn.
TEST(Csp, WeatherOriginJoinsConnectSourcesOnly) {
  const std::string policy = with_connect_origin(with_map_origin(kContentSecurityPolicy, "https://tiles.example.org"),
                                                 "https://wx.example.net");
  EXPECT_NE(
      policy.find("connect-src 'self' ipc: note-video: vault-file: https://tiles.example.org https://wx.example.net;"),
      std::string::npos)
      << policy;
  // The semicolon right after the map origin rules out the weather origin here.
  EXPECT_NE(policy.find("img-src 'self' data: blob: note-image: vault-file: https://tiles.example.org;"),
            std::string::npos)
      << policy;
  EXPECT_EQ(with_connect_origin(kContentSecurityPolicy, ""), kContentSecurityPolicy);
}

}  // namespace
}  // namespace zarp::shell
