// The history files' records: strict reading, the exact 64-bit hash, the
// written form, equality.
#include <QtTest>

#include "clipboard/clip_records.h"

using namespace zarp::clip;

namespace {

// Builds one record as raw JSON. `hash` is pasted in without quotes, so a test can write numbers
// that no 64-bit field could hold. `extra` lands after the last member and must bring its own
// leading comma, as in `,"title":3`.
std::string entry_text(const std::string& extra, const std::string& hash = "7", const std::string& kind = "text") {
  return R"({"id":"A","kind":")" + kind + R"(","time":12,"app":"Editor","bundle":"org.editor","preview":"hi",)" +
         R"("mono":false,"types":["text/plain;charset=utf-8"],"urls":[],"hash":)" + hash + R"(,"bytes":2)" + extra +
         "}";
}

}  // namespace

class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void readsOptionalMembersAbsentOrNull() {
    // The second variant also carries an unknown member, "other", which reading must ignore rather
    // than refuse.
    for (const std::string& extra : {std::string(), std::string(R"(,"pins":null,"title":null,"other":{"x":1})")}) {
      auto entry = entry_from_json(zarp::parse_json(entry_text(extra)).value());
      QVERIFY2(entry.ok(), entry.ok() ? "" : entry.error().c_str());
      QVERIFY(!entry->pins && !entry->title);
      QCOMPARE(entry->time, 12.0);
      // Written back without either key, "/" escaped.
      const std::string written = encode_entry(*entry);
      QVERIFY(written.find("pins") == std::string::npos && written.find("title") == std::string::npos);
      QVERIFY(written.find(R"("types":["text\/plain;charset=utf-8"])") != std::string::npos);
      QVERIFY(entry_from_json(zarp::parse_json(written).value()).value() == *entry);
    }
    // An empty list is kept apart from an absent one: `pins` has a value, yet the entry does not
    // count as pinned.
    auto empty_pins = entry_from_json(zarp::parse_json(entry_text(R"(,"pins":[])")).value());
    QVERIFY(empty_pins.ok() && empty_pins->pins && !empty_pins->pinned());
  }

  void refusesBadMembers() {
    // `reason` is only a part of the expected error text. 18446744073709551616 is 2^64, one more
    // than an unsigned 64-bit hash can hold, and "Text" shows that kinds are matched with their
    // case.
    struct Case {
      std::string text, reason;
    } cases[] = {
        {entry_text("", "-1"), "`hash`"},
        {entry_text("", "1.5"), "`hash`"},
        {entry_text("", "18446744073709551616"), "`hash`"},
        {entry_text("", "7", "Text"), "unknown variant `Text`"},
        {entry_text("", "7", "video"), "unknown variant `video`"},
        {entry_text(R"(,"title":3)"), "`title`"},
        {entry_text(R"(,"pins":[1])"), "`pins`"},
        {R"({"id":"A","kind":"text"})", "missing field `time`"},
        {R"({"id":null,"kind":"text"})", "missing field `id`"},
    };
    for (const Case& c : cases) {
      // Every text here is valid JSON, so value() succeeds and the refusal comes from reading the
      // entry, not from the parser.
      auto entry = entry_from_json(zarp::parse_json(c.text).value());
      QVERIFY2(!entry.ok(), c.text.c_str());
      QVERIFY2(entry.error().find(c.reason) != std::string::npos, entry.error().c_str());
    }
  }

  // 2^64 - 1 catches a hash that passes through a double on the way: with 53 bits of precision it
  // would round to 2^64.
  void theLargestHashSurvivesAWriteAndARead() {
    auto entry = entry_from_json(zarp::parse_json(entry_text("", "18446744073709551615")).value());
    QVERIFY(entry.ok());
    QCOMPARE(entry->hash, 18446744073709551615ull);
    auto back = decode_history(encode_history({*entry}));
    QVERIFY(back.ok());
    QCOMPARE(back->at(0).hash, 18446744073709551615ull);
    QVERIFY(back->at(0) == *entry);
    // A time that needs all its digits reads back the same float.
    entry->time = 1767000000.123456789;
    // Compared exactly, so the written time needs enough digits to give back the same double.
    QCOMPARE(decode_history(encode_history({*entry}))->at(0).time, entry->time);
  }

  // Reading is all or nothing: the good first record does not save a history whose second has a
  // negative hash. Writing drops secrets silently, so two entries go in and one comes back.
  void oneBadRecordFailsTheWholeHistoryAndSecretsAreNotWritten() {
    const std::string good = entry_text("");
    QVERIFY(!decode_history("[" + good + "," + entry_text("", "-3") + "]").ok());
    auto entry = entry_from_json(zarp::parse_json(good).value()).value();
    ClipEntry secret = entry;
    secret.kind = ClipKind::secret;
    secret.id = "B";
    QCOMPARE(decode_history(encode_history({secret, entry}))->size(), std::size_t(1));
  }

  // The two spellings of é differ in bytes (C3 A9 against 65 CC 81) but are canonically
  // equivalent, so they compare equal. An empty title still differs from no title.
  void equalityIsFieldByFieldWithCanonicalText() {
    ClipEntry a;
    a.preview = "caf\xc3\xa9";  // é precomposed
    ClipEntry b = a;
    b.preview = "cafe\xcc\x81";  // e and a combining acute
    QVERIFY(a == b);
    b.title = "";
    QVERIFY(!(a == b));
  }

  void pinboardsAndConfig() {
    // Refused because `color` is missing; id and name alone do not make a pinboard.
    QVERIFY(!pinboard_from_json(zarp::parse_json(R"({"id":"P","name":"n"})").value()).ok());
    const std::vector<ClipPinboard> boards{{"P", "Work/Home", "#ff3b30"}};
    QCOMPARE(encode_pinboards(boards), std::string(R"([{"id":"P","name":"Work\/Home","color":"#ff3b30"}])"));
    QCOMPARE(decode_pinboards(encode_pinboards(boards)).value(), boards);
    // `active` is required and `dir` optional: null reads like an absent key, but a value of the
    // wrong type fails the whole config.
    auto only_active = clip_config_from_text(R"({"active":true})");
    QVERIFY(only_active.ok() && only_active->active && !only_active->dir);
    QVERIFY(clip_config_from_text(R"({"active":true,"dir":null})")->dir == std::nullopt);
    QVERIFY(!clip_config_from_text(R"({"dir":"/x"})").ok());
    QVERIFY(!clip_config_from_text(R"({"active":true,"dir":3})").ok());
    QVERIFY(!clip_config_from_text("nope").ok());
  }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
