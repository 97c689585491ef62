// The full-text index against SQLite FTS5 with its trigram tokenizer, on the
// same 100,000 items (tasks and note-sized texts, Chinese, English and
// mixed, generated from a fixed seed) and the same keyword queries.
//
// Ours: the real registry, `apply_index_changes` in batches of 1,000 and the
// commit thread; the index time ends when the last batch is committed, the
// size is taken once the commit thread has compacted the quiet index and
// written its text stores.
// FTS5: one table (key UNINDEXED, title, body), all rows in one transaction.
// A query answers the first page of 20 best hits and the exact total: ours
// through `run_keyword_query`; FTS5 with a count and a page ordered by bm25.
// FTS5's trigrams index nothing for words under three characters (most
// Chinese words), so those words become LIKE conditions, which scan.
// The machine's speed can drift by half within minutes, so both sides are
// also measured in turn (BM_IndexAlternating, BM_QueryAlternating): those
// ratios compare times taken moments apart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "peak_memory.h"
#include "zarp/search_index/index_writes.h"
#include "zarp/search_index/keyword_query.h"
#include "zarp/search_index/registry.h"
#include "zarp/search_index/text_stores.h"

namespace {

namespace fs = std::filesystem;
namespace si = zarp::search_index;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kItems = 100'000;
constexpr std::size_t kBatch = 1'000;

// xorshift64*: the same corpus on every machine and library.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

const std::vector<std::string> kEnglish = {
    "meeting",    "review",    "budget",   "design",    "report",   "quarterly", "deploy",   "release",   "customer",
    "feedback",   "roadmap",   "planning", "backlog",   "sprint",   "invoice",   "contract", "interview", "hiring",
    "onboarding", "security",  "audit",    "migration", "database", "server",    "latency",  "dashboard", "metrics",
    "marketing",  "campaign",  "launch",   "pricing",   "partner",  "workshop",  "training", "travel",    "flight",
    "hotel",      "dentist",   "doctor",   "grocery",   "birthday", "gift",      "garden",   "repair",    "insurance",
    "tax",        "refund",    "draft",    "outline",   "chapter",  "article",   "podcast",  "video",     "slides",
    "demo",       "prototype", "feature",  "bug",       "fix",      "test",      "coverage", "refactor",  "cleanup",
    "weekly",     "monthly",   "annual",   "goal",      "summary",  "notes",     "follow",   "up",        "call",
    "email",      "reply",     "schedule", "agenda",    "minutes",  "decision",  "risk",     "issue",     "blocker",
    "the",        "and",       "for",      "with",      "about",    "next",      "week",     "today",     "team",
    "project",    "client",    "product",  "update",    "status",   "plan",      "review",   "api",       "ui",
    "v2",         "q3",        "okr",      "kpi",       "ios",      "android",   "web",      "cloud",     "sync",
};

const std::vector<std::string> kChinese = {
    "会议",   "项目", "计划", "报告", "设计", "开发",   "测试", "上线", "客户", "需求", "预算", "季度",
    "总结",   "复盘", "周报", "月报", "版本", "发布",   "功能", "缺陷", "修复", "优化", "性能", "数据库",
    "服务器", "接口", "文档", "评审", "排期", "里程碑", "风险", "问题", "方案", "调研", "用户", "反馈",
    "市场",   "推广", "活动", "合同", "发票", "报销",   "招聘", "面试", "入职", "培训", "出差", "机票",
    "酒店",   "体检", "牙医", "买菜", "生日", "礼物",   "花园", "维修", "保险", "税务", "退款", "草稿",
    "大纲",   "章节", "文章", "播客", "视频", "幻灯片", "演示", "原型", "目标", "进度", "安排", "讨论",
    "决定",   "跟进", "回复", "邮件", "电话", "明天",   "下周", "今天", "团队", "产品", "更新", "状态",
    "整理",   "准备", "完成", "检查", "确认", "提交",   "同步", "备份", "迁移", "安全", "审计", "指标",
    "的",     "和",   "在",   "了",   "是",   "我们",   "需要", "一下", "关于", "以及", "所有", "重新",
};

std::string words(Random& r, const std::vector<std::string>& vocabulary, std::size_t count, const char* gap) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += gap;
    out += vocabulary[r.below(vocabulary.size())];
  }
  return out;
}

// 60% tasks (a short title, often a short note), 40% notes of 150 to 700
// characters; half Chinese, 40% English, 10% both.
si::SearchItem make_item(std::size_t i, Random& r) {
  const bool is_task = r.below(5) < 3;
  const std::size_t language = r.below(10);
  auto text = [&](std::size_t english_words, std::size_t chinese_words) {
    if (language < 5) return words(r, kChinese, chinese_words, "");
    if (language < 9) return words(r, kEnglish, english_words, " ");
    return words(r, kChinese, chinese_words / 2 + 1, "") + " " + words(r, kEnglish, english_words / 2 + 1, " ");
  };
  si::SearchItem item;
  item.kind = is_task ? "task" : "note";
  item.id = std::to_string(i);
  item.key = item.kind + ":" + item.id;
  item.title = text(2 + r.below(5), 2 + r.below(4));
  if (is_task) {
    if (r.below(10) < 6) item.body = text(r.below(12), r.below(8));
    const std::size_t state = r.below(10);
    item.status = state < 3 ? "done" : state < 8 ? "open" : "doing";
    item.project_id = "p" + std::to_string(r.below(40));
  } else {
    item.body = text(30 + r.below(110), 60 + r.below(260));
  }
  item.updated_at = "2026-01-01T00:00:00Z";
  item.fingerprint = "f" + std::to_string(r.next());
  return item;
}

const std::vector<si::SearchItem>& corpus() {
  static const std::vector<si::SearchItem> items = [] {
    Random r{0x5EED'0F'5EA7C4ULL};
    std::vector<si::SearchItem> out;
    out.reserve(kItems);
    for (std::size_t i = 0; i < kItems; ++i) out.push_back(make_item(i, r));
    return out;
  }();
  return items;
}

// Three kinds of query: words of three or more Latin characters (both index
// them), Chinese words (two characters mostly: our pairs index them, FTS5's
// trigrams do not), and short or mixed words that both check literally.
const std::vector<std::vector<std::string>> kQueries = {
    {"meeting", "quarterly report", "deploy", "customer feedback", "migration", "dashboard metrics", "revie", "onboard",
     "security audit", "prototype"},
    {"会议", "项目计划", "客户需求", "测试", "上线", "数据库", "季度总结", "幻灯片", "会", "版本发布"},
    {"ui", "v2", "q3 会议", "api 接口", "kpi", "ios", "up", "v2版本", "ok", "web 同步"},
};
const char* const kQueryClassNames[] = {"latin words", "chinese words", "short or mixed words"};

std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

fs::path temp_folder(const char* name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return tmpl;
}

// The time below which a share `q` of the timed queries fall (sorts them).
double percentile(std::vector<double>& micros, double q) {
  std::sort(micros.begin(), micros.end());
  return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
}

// Writes every dirty page to disk before a side's timed indexing. Each
// index leaves a few hundred megabytes for the kernel to write back, and the
// side indexed next paid for them in its own syncs (the file system's
// journal commits them together): FTS5, indexed right after ours, looked
// slower by seconds.
void settle_writes() { ::sync(); }

struct XapianSide {
  fs::path folder = temp_folder("zarp-search-bench");
  std::unique_ptr<si::SearchIndexRegistry> registry;
  std::shared_ptr<si::AccountIndex> index;
  double index_seconds = 0;
  double apply_seconds = 0;
  double compacted_seconds = 0;
  double stored_seconds = 0;

  void open() {
    registry = std::make_unique<si::SearchIndexRegistry>(si::RegistryEnvironment{
        .data_folder = [this]() -> zarp::Result<fs::path> { return folder; },
        .getenv = [](const char*) -> const char* { return nullptr; },
        .report = [](const std::string&) {},
    });
    index = si::open_account_index(*registry, "bench").value();
  }
  // Closes the index as the app does when it quits, and opens it again: what
  // the process kept in memory (the text cache, the searchers) is gone; the
  // files stay in the system's page cache.
  void reopen() {
    index.reset();
    registry.reset();
    open();
  }

  XapianSide() {
    open();
    const auto& items = corpus();
    settle_writes();
    const auto start = Clock::now();
    for (std::size_t first = 0; first < items.size(); first += kBatch) {
      std::vector<si::SearchItem> batch(items.begin() + first, items.begin() + std::min(items.size(), first + kBatch));
      if (!si::apply_index_changes(*index, batch, {}).ok()) throw std::runtime_error("apply");
    }
    apply_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    while (index->completed.load() < index->requested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    index_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The commit thread compacts the index once it has gone quiet (two
    // seconds after the last commit): the size is taken after that.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (index->compactions.load() == 0 && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    compacted_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // In the same quiet moment it writes the shards' text stores.
    while (si::text_stores_due(*index) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stored_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  ~XapianSide() {
    // The index and its commit thread go before their folder does.
    index.reset();
    registry.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::uint64_t query(const std::string& text) {
    auto page = si::run_keyword_query(*index, si::SearchQuery{.query = text});
    if (!page.ok()) throw std::runtime_error(page.error());
    return page->total;
  }
};

struct Fts5Side {
  fs::path folder = temp_folder("zarp-fts5-bench");
  sqlite3* db = nullptr;
  double index_seconds = 0;

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "sqlite";
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }
  Fts5Side() {
    if (sqlite3_open((folder / "fts.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    exec("PRAGMA journal_mode=WAL");
    exec("CREATE VIRTUAL TABLE items USING fts5(key UNINDEXED, title, body, tokenize='trigram')");
    settle_writes();
    const auto start = Clock::now();
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items(key, title, body) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (const si::SearchItem& item : corpus()) {
      sqlite3_bind_text(insert, 1, item.key.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, item.title.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, item.body.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    index_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Closes the connection and opens it again (SQLite's page cache is gone).
  void reopen() {
    sqlite3_close(db);
    if (sqlite3_open((folder / "fts.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  }
  ~Fts5Side() {
    sqlite3_close(db);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Words of three or more characters go to MATCH as quoted phrases, shorter
  // ones to LIKE on either column.
  struct Plan {
    std::string where;
    std::vector<std::string> params;
    bool ranked = false;
  };
  static std::size_t code_point_count(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
  static Plan plan(const std::string& text) {
    Plan p;
    std::string match;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      start = end + 1;
      if (word.empty()) continue;
      if (code_point_count(word) >= 3) {
        std::string quoted = "\"";
        for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        if (!match.empty()) match += " AND ";
        match += quoted + "\"";
      } else {
        if (!p.where.empty()) p.where += " AND ";
        p.where += "(title LIKE ? OR body LIKE ?)";
        p.params.push_back("%" + word + "%");
        p.params.push_back("%" + word + "%");
      }
    }
    if (!match.empty()) {
      p.where = "items MATCH ?" + (p.where.empty() ? std::string() : " AND " + p.where);
      p.params.insert(p.params.begin(), match);
      p.ranked = true;
    }
    return p;
  }
  std::uint64_t query(const std::string& text) {
    const Plan p = plan(text);
    auto run = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
      for (std::size_t i = 0; i < p.params.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), p.params[i].c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
      sqlite3_finalize(stmt);
    };
    std::uint64_t total = 0;
    run("SELECT count(*) FROM items WHERE " + p.where,
        [&](sqlite3_stmt* s) { total = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)); });
    std::size_t keys = 0;
    run("SELECT key FROM items WHERE " + p.where + (p.ranked ? " ORDER BY bm25(items)" : "") + " LIMIT 20",
        [&](sqlite3_stmt* s) { keys += sqlite3_column_bytes(s, 0) > 0; });
    benchmark::DoNotOptimize(keys);
    return total;
  }
};

XapianSide& xapian() {
  static XapianSide side;
  return side;
}
Fts5Side& fts5() {
  static Fts5Side side;
  return side;
}

template <typename Side>
void BM_Index(benchmark::State& state, Side& (*side)()) {
  for (auto _ : state) benchmark::DoNotOptimize(&side());
  Side& s = side();
  state.counters["index_s"] = s.index_seconds;
  state.counters["size_MiB"] = static_cast<double>(folder_bytes(s.folder)) / (1024.0 * 1024.0);
  state.counters["items"] = static_cast<double>(kItems);
  double text_bytes = 0;
  for (const si::SearchItem& item : corpus()) text_bytes += static_cast<double>(item.title.size() + item.body.size());
  state.counters["text_MiB"] = text_bytes / (1024.0 * 1024.0);
}

// Each iteration runs the class's next query; the percentiles are of every
// single query's wall time.
template <typename Side>
void BM_Query(benchmark::State& state, Side& (*side)()) {
  Side& s = side();
  const auto& queries = kQueries[static_cast<std::size_t>(state.range(0))];
  std::vector<double> micros;
  std::size_t next = 0;
  std::uint64_t totals = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    totals += s.query(queries[next++ % queries.size()]);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["mean_hits"] = static_cast<double>(totals) / static_cast<double>(micros.size());
  state.SetLabel(kQueryClassNames[state.range(0)]);
}

void BM_IndexXapian(benchmark::State& state) {
  BM_Index(state, xapian);
  state.counters["apply_s"] = xapian().apply_seconds;
  state.counters["compacted_s"] = xapian().compacted_seconds;
  state.counters["stored_s"] = xapian().stored_seconds;
  // Where the bytes go: one counter per Xapian table (postings, positions,
  // per-document term lists, stored data, value streams live in postlist),
  // added up over the shards.
  std::map<std::string, double> tables;
  for (const auto& entry : fs::recursive_directory_iterator(xapian().folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(".glass") && entry.file_size() > 0)
      tables[name.substr(0, name.size() - 6) + "_MiB"] += static_cast<double>(entry.file_size()) / (1024.0 * 1024.0);
    if (entry.is_regular_file() && name == si::kTextStoreFile)
      tables["text_stores_MiB"] += static_cast<double>(entry.file_size()) / (1024.0 * 1024.0);
  }
  for (const auto& [table, mib] : tables) state.counters[table] = mib;
}
void BM_IndexFts5Trigram(benchmark::State& state) { BM_Index(state, fts5); }
void BM_QueryXapian(benchmark::State& state) { BM_Query(state, xapian); }
void BM_QueryFts5Trigram(benchmark::State& state) { BM_Query(state, fts5); }

BENCHMARK(BM_IndexXapian)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IndexFts5Trigram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Literal checks read every candidate's text: fewer rounds for that class.
BENCHMARK(BM_QueryXapian)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueryXapian)->Arg(2)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueryFts5Trigram)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueryFts5Trigram)->Arg(2)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The machine this is measured on drifts by up to twice its speed within
// minutes, which a single run of each side (ours, then FTS5) turns into a
// ratio off by as much. The two benchmarks below measure both sides in turn
// instead, so that each ratio compares times taken moments apart.

// Indexing in the order ours, FTS5, FTS5, ours (each a fresh index): a drift
// that is steady over the four cancels out of the ratio of the sums.
void BM_IndexAlternating(benchmark::State& state) {
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    for (const bool ours_now : {true, false, false, true}) {
      if (ours_now) ours += XapianSide().index_seconds;
      else theirs += Fts5Side().index_seconds;
    }
  }
  const auto rounds = 2.0 * static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / rounds;
  state.counters["fts5_s"] = theirs / rounds;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_IndexAlternating)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Each iteration runs the class's next query on both sides, ours first on
// even iterations and FTS5 first on odd ones; the percentiles are of each
// side's single queries.
void BM_QueryAlternating(benchmark::State& state) {
  const auto& queries = kQueries[static_cast<std::size_t>(state.range(0))];
  std::vector<double> ours;
  std::vector<double> theirs;
  std::size_t next = 0;
  const auto timed = [](auto& side, const std::string& text, std::vector<double>& into) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(side.query(text));
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  };
  for (auto _ : state) {
    const std::string& text = queries[next % queries.size()];
    if (next++ % 2 == 0) {
      timed(xapian(), text, ours);
      timed(fts5(), text, theirs);
    } else {
      timed(fts5(), text, theirs);
      timed(xapian(), text, ours);
    }
  }
  const double ours_p50 = percentile(ours, 0.50), ours_p99 = percentile(ours, 0.99);
  const double fts5_p50 = percentile(theirs, 0.50), fts5_p99 = percentile(theirs, 0.99);
  state.counters["ours_p50_us"] = ours_p50;
  state.counters["ours_p99_us"] = ours_p99;
  state.counters["fts5_p50_us"] = fts5_p50;
  state.counters["fts5_p99_us"] = fts5_p99;
  state.counters["p50_ratio"] = ours_p50 / fts5_p50;
  state.counters["p99_ratio"] = ours_p99 / fts5_p99;
  state.SetLabel(kQueryClassNames[state.range(0)]);
}
BENCHMARK(BM_QueryAlternating)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueryAlternating)->Arg(2)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The worst queries the command accepts: the longest text (500 code points),
// the largest page (50), words that match almost every item and that only a
// literal check of each hit's text can prove, and the last page of a query
// matching nearly everything. Reported with the slowest of the runs and the
// rise of the peak resident size.
std::string filled(std::string_view piece, std::size_t code_points) {
  std::string out;
  std::size_t count = 0;
  const std::size_t piece_points = Fts5Side::code_point_count(std::string(piece));
  while (count + piece_points <= code_points) {
    out += piece;
    count += piece_points;
  }
  return out;
}

struct WorstQuery {
  const char* name;
  std::string text;
  std::uint64_t offset;
};

const std::vector<WorstQuery>& worst_queries() {
  static const std::vector<WorstQuery> queries = {
      {"one Chinese character 250 times", filled("会 ", si::kMaxQueryCodePoints), 0},
      {"one Latin letter 250 times", filled("e ", si::kMaxQueryCodePoints), 0},
      {"short and mixed words to 500", filled("ui v2 q3 会议 api ok ", si::kMaxQueryCodePoints), 0},
      {"one Chinese word of 500 characters", filled("会议项目计划客户需求", si::kMaxQueryCodePoints), 0},
      {"last page of a single letter", "e", 99'950},
  };
  return queries;
}

void BM_WorstQueryXapian(benchmark::State& state) {
  XapianSide& side = xapian();
  const WorstQuery& worst = worst_queries()[static_cast<std::size_t>(state.range(0))];
  si::SearchQuery query{.query = worst.text, .offset = worst.offset, .limit = si::kMaxPageSize};
  double slowest_ms = 0;
  long peak_rise_kib = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = zarp::bench::reset_peak();
    state.ResumeTiming();
    const auto start = Clock::now();
    auto page = si::run_keyword_query(*side.index, query);
    if (!page.ok()) {
      state.SkipWithError(page.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(si::keyword_page_json(*page).dump());
    slowest_ms = std::max(slowest_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    peak_rise_kib = std::max(peak_rise_kib, zarp::bench::status_kib("VmHWM") - before);
    total = page->total;
  }
  state.counters["slowest_ms"] = slowest_ms;
  state.counters["peak_rise_MiB"] = static_cast<double>(peak_rise_kib) / 1024.0;
  state.counters["hits"] = static_cast<double>(total);
  state.SetLabel(worst.name);
}
BENCHMARK(BM_WorstQueryXapian)->DenseRange(0, 4)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A freshly opened index: each iteration closes and opens the index (or the
// connection), then runs each query of the class once, so every query is the
// first one after the open. Last, as it empties what the queries above kept.
template <typename Side>
void BM_QueryAfterReopen(benchmark::State& state, Side& (*side)()) {
  Side& s = side();
  const auto& queries = kQueries[static_cast<std::size_t>(state.range(0))];
  std::vector<double> micros;
  double reopen_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto reopen_start = Clock::now();
    s.reopen();
    reopen_ms += std::chrono::duration<double, std::milli>(Clock::now() - reopen_start).count();
    state.ResumeTiming();
    for (const std::string& query : queries) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(s.query(query));
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  double first_us = 0;
  for (std::size_t i = 0; i < micros.size(); i += queries.size()) first_us += micros[i];
  state.counters["first_us"] = first_us / static_cast<double>(state.iterations());
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["reopen_ms"] = reopen_ms / static_cast<double>(state.iterations());
  state.SetLabel(std::string(kQueryClassNames[state.range(0)]) + ", first run after a reopen");
}
void BM_QueryXapianAfterReopen(benchmark::State& state) { BM_QueryAfterReopen(state, xapian); }
void BM_QueryFts5TrigramAfterReopen(benchmark::State& state) { BM_QueryAfterReopen(state, fts5); }
BENCHMARK(BM_QueryXapianAfterReopen)->Arg(0)->Arg(2)->Iterations(10)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueryFts5TrigramAfterReopen)->Arg(0)->Arg(2)->Iterations(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
