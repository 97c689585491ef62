// Transcript paths come from other programs' hook payloads, so every
// reader of them meets what such a path can name: a FIFO nobody writes
// (opening it for reading would wait for ever), a link to /dev/zero (an
// endless read), a 512 MB file. Each reader answers at once with nothing
// for the first two and reads no more than its window of the third; a
// regular transcript beside them still reads.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "agents/session/transcript_reader.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_title.h"
#include "agents/usage/transcript_tokens.h"

namespace zarp::native_island {
namespace {

// The peak resident size so far, in bytes.
long long peakResident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

struct ForeignPaths {
  QTemporaryDir dir;
  QString fifo, zeroLink, huge, regular;
  ForeignPaths() {
    fifo = dir.filePath("fifo.jsonl");
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    zeroLink = dir.filePath("zero.jsonl");
    EXPECT_TRUE(QFile::link("/dev/zero", zeroLink));
    // 512 MB of holes: no disk used, every byte reads as zero.
    huge = dir.filePath("huge.jsonl");
    const int fd = ::open(QFile::encodeName(huge).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, 512LL << 20), 0);
    ::close(fd);
    regular = dir.filePath("regular.jsonl");
    QFile file(regular);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"type":"custom-title","customTitle":"Plain"})"
        "\n"
        R"({"type":"user","message":{"content":"Hello"}})"
        "\n"
        R"({"type":"assistant","message":{"id":"m","model":"claude-test","usage":{"input_tokens":3,"output_tokens":4},"content":[{"type":"text","text":"Hi"}]}})"
        "\n");
  }
};

TEST(ForeignTranscripts, AFifoOrALinkToDevZeroReadsAsNothing) {
  ForeignPaths paths;
  for (const QString& path : {paths.fifo, paths.zeroLink}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(readTranscript(path, 120, false).isEmpty());
    const AgentTranscriptTail tail = readTranscriptTail(path);
    EXPECT_TRUE(tail.reply.isEmpty());
    EXPECT_FALSE(tail.at.has_value());
    EXPECT_EQ(readTranscriptTitle(path), std::nullopt);
    EXPECT_EQ(latestClaudeModel(path), std::nullopt);
    EXPECT_EQ(readTranscriptTokens(path), AgentTokenUsage{});
  }
  // /dev/zero itself, without the link: no regular file either.
  EXPECT_TRUE(readTranscript("/dev/zero", 120, false).isEmpty());
  EXPECT_EQ(readTranscriptTokens("/dev/zero"), AgentTokenUsage{});
  // The regular transcript beside them.
  EXPECT_EQ(readTranscriptTitle(paths.regular), QString("Plain"));
  EXPECT_EQ(latestClaudeModel(paths.regular), QString("claude-test"));
  EXPECT_EQ(readTranscriptTokens(paths.regular).output, 4);
  ASSERT_EQ(readTranscript(paths.regular, 120, false).size(), 2);
}

// 512 MB: the readers keep to their windows (the tail, 64 MiB searched
// back, the token count in pieces), so the process never holds the file.
TEST(ForeignTranscripts, A512MBFileIsReadInBoundedPieces) {
  ForeignPaths paths;
  const long long before = peakResident();
  EXPECT_TRUE(readTranscript(paths.huge, 120, false).isEmpty());
  EXPECT_TRUE(readTranscriptTail(paths.huge).reply.isEmpty());
  EXPECT_EQ(readTranscriptTitle(paths.huge), std::nullopt);
  EXPECT_EQ(readTranscriptTokens(paths.huge), AgentTokenUsage{});
  EXPECT_LT(peakResident() - before, 160LL << 20) << "peak resident grew by " << (peakResident() - before);
}

}  // namespace
}  // namespace zarp::native_island
