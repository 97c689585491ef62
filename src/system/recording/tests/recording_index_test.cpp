// The recordings folder on disk: the record's form, what the list skips and
// its order, marking, clearing and discarding, and the sweep by age.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "zarp/recording/recording_index.h"

namespace zarp::recording {
namespace {

namespace fs = std::filesystem;

// By name kId sorts before kOther; the listing test gives kOther the earlier time, so ordering by
// file name would not pass.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210";

// Leaves out "job" and "transcribed", the two members that may be absent, so tests built on it
// also exercise their defaults.
std::string record_text(const std::string& id, const std::string& started_at) {
  return R"({"id":")" + id + R"(","taskId":"t1","owner":"u1","startedAt":")" + started_at +
         R"(","durationMs":1500,"systemAudio":true,"incomplete":false})";
}

// Each test gets a fresh directory, removed with its contents afterwards, so no files carry over
// between tests.
struct RecordingIndex : ::testing::Test {
  fs::path root;
  RecordingIndex() {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zarp-recordings-XXXXXX";
    root = mkdtemp(pattern);
  }
  ~RecordingIndex() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next step reads it.
  void put(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
  std::string read(const std::string& name) {
    std::ifstream in(root / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  RecordingsFolder folder() const { return RecordingsFolder(root); }
};

TEST_F(RecordingIndex, ARecordWithoutJobOrTranscribedListsWithTheirDefaults) {
  put(kId + ".json", record_text(kId, "2026-03-01T10:00:00.000Z"));
  const auto listed = folder().pending();
  ASSERT_EQ(listed.size(), 1u);
  // Comparing the entire text checks the key order and the explicit null as well as the values.
  EXPECT_EQ(write_pending_recording(listed[0]),
            R"({"id":")" + kId +
                R"(","taskId":"t1","owner":"u1","startedAt":"2026-03-01T10:00:00.000Z","durationMs":1500,)"
                R"("systemAudio":true,"incomplete":false,"job":null,"transcribed":false})");
}

TEST_F(RecordingIndex, ListsOnlyWholeRecordsOfValidIdentifiersOldestFirst) {
  const std::string third = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  put(kId + ".json", record_text(kId, "2026-03-01T10:00:00.000Z"));
  put(kOther + ".json", record_text(kOther, "2026-03-01T09:00:00.000Z"));
  put(third + ".json", record_text(third, "2026-03-01T11:00:00.000Z"));
  // The entries to be skipped mostly carry 08:00, earlier than the valid ones, so one listed by
  // mistake would appear at the front.
  put("notes.txt", record_text(kId, "2026-03-01T08:00:00.000Z"));
  put(kId + ".json.tmp", record_text(kId, "2026-03-01T08:00:00.000Z"));
  // One digit short of the required 32, though the record is otherwise complete.
  const std::string short_id(31, 'b');
  put(short_id + ".json", record_text(short_id, "2026-03-01T08:00:00.000Z"));
  // Has a valid identifier but no "durationMs", so it is the parser and not the identifier rule
  // that drops it.
  put("cccccccccccccccccccccccccccccccc.json", R"({"id":"cccccccccccccccccccccccccccccccc","taskId":"t",)"
                                               R"("owner":"u","startedAt":"x","systemAudio":true,"incomplete":false})");
  put("broken.json", "{");
  std::vector<std::string> order;
  // Characters 11 to 15 of the timestamp are the hour and minute: "2026-03-01T" takes up positions
  // 0 to 10.
  for (const auto& record : folder().pending()) order.push_back(record.started_at.substr(11, 5));
  EXPECT_EQ(order, (std::vector<std::string>{"09:00", "10:00", "11:00"}));
  EXPECT_TRUE(RecordingsFolder(root / "missing").pending().empty());
}

TEST_F(RecordingIndex, MarkClearAndDiscard) {
  RecordingsFolder recordings = folder();
  PendingRecording record = read_pending_recording(Json::parse(record_text(kId, "2026-03-01T10:00:00.000Z"))).value();
  // A job has to be present first, or the null expected after clear_job would prove nothing.
  record.job = "job-1";
  ASSERT_TRUE(recordings.write_record(record).ok());
  put(kId + ".m4a", "aac");

  ASSERT_TRUE(recordings.clear_job(kId).ok());
  EXPECT_NE(read(kId + ".json").find(R"("job":null)"), std::string::npos);
  // Clearing the job must not touch the audio, which the marking step below then removes.
  EXPECT_TRUE(fs::exists(root / (kId + ".m4a")));

  ASSERT_TRUE(recordings.mark_transcribed(kId).ok());
  EXPECT_FALSE(fs::exists(root / (kId + ".m4a")));
  EXPECT_NE(read(kId + ".json").find(R"("transcribed":true)"), std::string::npos);
  // Again, with the audio already gone: still marked, no failure.
  EXPECT_TRUE(recordings.mark_transcribed(kId).ok());

  // Too short an identifier is an error, whereas a valid one without files, as with kOther below,
  // is a success.
  EXPECT_EQ(recordings.clear_job("abc").error(), errors::kInvalidRecording);
  EXPECT_EQ(recordings.mark_transcribed("abc").error(), errors::kInvalidRecording);
  EXPECT_TRUE(recordings.clear_job(kOther).ok());  // no record: nothing to do
  EXPECT_TRUE(recordings.mark_transcribed(kOther).ok());

  // Upper-case digits are valid too, and the files are found under the identifier exactly as
  // given.
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789";
  put(upper + ".m4a", "aac");
  put(upper + ".json", record_text(upper, "2026-03-01T10:00:00.000Z"));
  ASSERT_TRUE(recordings.discard(upper).ok());
  EXPECT_FALSE(fs::exists(root / (upper + ".m4a")));
  EXPECT_FALSE(fs::exists(root / (upper + ".json")));
  EXPECT_TRUE(recordings.discard(upper).ok());  // nothing left: still a success
}

TEST_F(RecordingIndex, ARecordWithoutDurationIsSkippedAndCannotBeMarked) {
  put(kId + ".json", R"({"id":")" + kId +
                         R"(","taskId":"t","owner":"u","startedAt":"s","systemAudio":true,)"
                         R"("incomplete":false})");
  // The same parse failure is silent in the listing but reported by mark_transcribed. No audio
  // exists here, so its removal succeeds and the parser's message is what comes back, naming the
  // JSON key.
  EXPECT_TRUE(folder().pending().empty());
  EXPECT_EQ(folder().mark_transcribed(kId).error(), "missing field `durationMs`");
}

TEST_F(RecordingIndex, SweepDeletesWhatIsOlderThanSevenDays) {
  // One instant serves both for setting the ages and for the sweep, so the time the test takes
  // cannot shift the result.
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, age] :
       std::vector<std::pair<std::string, std::chrono::hours>>{{"eight.m4a", std::chrono::hours(8 * 24)},
                                                               {"six.m4a", std::chrono::hours(6 * 24)},
                                                               {"old.json.tmp", std::chrono::hours(30 * 24)},
                                                               {"future.json", std::chrono::hours(-48)}}) {
    put(name, "x");
    // Subtracting the negative age puts future.json 48 hours ahead of `now`.
    fs::last_write_time(root / name, now - age);
  }
  folder().sweep(now);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before the comparison. The temporary
  // file is gone as well, since the sweep looks at age and not at the extension.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"future.json", "six.m4a"}));
  RecordingsFolder(root / "missing").sweep(now);  // no folder: nothing happens
}

TEST(RecordingId, RuleAndNewIdentifiers) {
  // Exactly 32 digits in mixed case: 16 lower-case or decimal, then 6 upper-case, then 10 decimal.
  // The next two lines miss that length by one on either side.
  EXPECT_TRUE(valid_recording_id("0123456789abcdefABCDEF0123456789"));
  EXPECT_FALSE(valid_recording_id(std::string(31, 'a')));
  EXPECT_FALSE(valid_recording_id(std::string(33, 'a')));
  // The length is right and just the first character falls outside the hexadecimal range.
  EXPECT_FALSE(valid_recording_id("g123456789abcdef0123456789abcdef"));
  const std::string id = new_recording_id().value();
  EXPECT_TRUE(valid_recording_id(id));
  // The rule accepts both cases, so the lower-case form of new identifiers needs its own check.
  EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_NE(id, new_recording_id().value());
}

}  // namespace
}  // namespace zarp::recording
