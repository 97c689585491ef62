#include "zarp/search_index/keyword_query.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>

#include "document_form.h"
#include "lowered_text_streams.h"
#include "text_store.h"
#include "word_find.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/grams.h"

namespace zarp::search_index {

namespace {

constexpr size_t kTitleBoostGrams = 4;
constexpr double kTitleBoost = 2.0;

std::vector<std::string> split_words(std::string_view lowered) {
  std::vector<std::string> words;
  std::string word;
  for (size_t pos = 0; pos < lowered.size();) {
    const auto decoded = calendar::decode_utf8_at(lowered, pos);
    if (calendar::is_unicode_white_space(decoded.code_point)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(lowered.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The grams of one query word, all of which a match must hold. A run of one
// class gives its CJK pairs or word-character triples; a single CJK character
// is one term. Anything else (mixed classes, or fewer than three word
// characters) gives the grams of its runs. Grams carry no positions, so a
// word of more than one gram must also be found literally: for a run, that
// is exactly the documents where its grams follow one another.
struct WordGrams {
  std::vector<std::string> grams;
  bool verify = false;
};

WordGrams grams_of_word(const std::string& word) {
  const std::vector<char32_t> c = code_points(word);
  const size_t n = c.size();
  WordGrams out;
  if (std::all_of(c.begin(), c.end(), is_cjk)) {
    if (n == 1) out.grams.push_back(word);
    for (size_t i = 0; i + 1 < n; ++i) out.grams.push_back(utf8_of(&c[i], &c[i] + 2));
    out.verify = out.grams.size() > 1;
    return out;
  }
  if (n >= 3 && std::all_of(c.begin(), c.end(), is_word_char)) {
    for (size_t i = 0; i + 2 < n; ++i) out.grams.push_back(utf8_of(&c[i], &c[i] + 3));
    out.verify = out.grams.size() > 1;
    return out;
  }
  for (GramToken& token : gram_tokens(word)) {
    // A lone CJK character is covered by the pair that starts at it.
    const bool lone_cjk = is_cjk(c[token.position]) && code_points(token.text).size() == 1;
    if (lone_cjk && token.position + 1 < n && is_cjk(c[token.position + 1])) continue;
    out.grams.push_back(std::move(token.text));
  }
  out.verify = true;
  return out;
}

// BM25 with each term's part rounded down to a multiple of 2^-32. Xapian
// adds the parts of one document in an order that depends on the shard that
// holds it, so equal documents in two shards could score a last bit apart
// and rank by that instead of by the order added; sums of such multiples are
// exact in any order. Rounding down keeps every part within Xapian's bound.
class ShardStableBm25 : public Xapian::BM25Weight {
 public:
  ShardStableBm25* clone() const override { return new ShardStableBm25(); }
  double get_sumpart(Xapian::termcount wdf, Xapian::termcount doclen, Xapian::termcount uniqterms) const override {
    return std::floor(BM25Weight::get_sumpart(wdf, doclen, uniqterms) * kScale) / kScale;
  }

 private:
  static constexpr double kScale = 4294967296.0;  // 2^32
};

struct QueryPlan {
  Xapian::Query query;
  std::vector<std::string> verify_words;
  std::size_t terms = 0;  // grams and title boosts
};

Xapian::Query all_of(const std::vector<Xapian::Query>& parts) {
  return parts.size() == 1 ? parts.front() : Xapian::Query(Xapian::Query::OP_AND, parts.begin(), parts.end());
}

QueryPlan plan_query(const std::vector<std::string>& words, const SearchQuery& request) {
  std::vector<Xapian::Query> musts;
  std::vector<Xapian::Query> boosts;
  std::vector<std::string> verify_words;
  for (const std::string& word : words) {
    WordGrams grams = grams_of_word(word);
    if (grams.verify) verify_words.push_back(word);
    for (const std::string& gram : grams.grams) musts.emplace_back(detail::all_term(gram));
    const size_t boosted = std::min(grams.grams.size(), kTitleBoostGrams);
    for (size_t i = 0; i < boosted; ++i)
      boosts.emplace_back(Xapian::Query::OP_SCALE_WEIGHT, Xapian::Query(detail::title_term(grams.grams[i])),
                          kTitleBoost);
  }
  // Without a word to search for, every document matches, all with equal
  // scores. The empty term is Xapian's MatchAll, built afresh: the shared
  // constant's reference count is no atomic, and queries of every shard at
  // once build their plans side by side.
  Xapian::Query query =
      musts.empty() ? Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, Xapian::Query(std::string()), 0.0) : all_of(musts);
  if (!boosts.empty())
    query = Xapian::Query(Xapian::Query::OP_AND_MAYBE, query,
                          Xapian::Query(Xapian::Query::OP_OR, boosts.begin(), boosts.end()));

  // Filters select without changing scores.
  std::vector<Xapian::Query> filters;
  if (!request.kinds.empty()) {
    std::vector<Xapian::Query> kinds;
    for (const std::string& kind : request.kinds) kinds.emplace_back(detail::kind_term(kind));
    filters.emplace_back(Xapian::Query::OP_OR, kinds.begin(), kinds.end());
  }
  if (request.project_id) filters.emplace_back(detail::project_term("p:" + *request.project_id));
  if (!filters.empty()) query = Xapian::Query(Xapian::Query::OP_FILTER, query, all_of(filters));
  if (!request.include_completed)
    query = Xapian::Query(Xapian::Query::OP_AND_NOT, query, Xapian::Query(detail::status_term("done")));
  const std::size_t terms = musts.size() + boosts.size();
  return {std::move(query), std::move(verify_words), terms};
}

size_t code_point_count(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) pos += calendar::decode_utf8_at(text, pos).length;
  return count;
}

// Up to 240 code points of the body, from 60 before the first word's first
// match (found in the lower-cased body), in the body's own case.
std::string excerpt_of(std::string_view body, const std::vector<std::string>& words) {
  size_t start = 0;
  if (!words.empty()) {
    const std::string lowered = calendar::unicode_lower(body);
    const size_t match = lowered.find(words.front());
    if (match != std::string::npos) {
      const size_t before = code_point_count(std::string_view(lowered).substr(0, match));
      start = before < kExcerptLead ? 0 : before - kExcerptLead;
    }
  }
  const std::vector<char32_t> c = code_points(body);
  if (start >= c.size()) return {};
  const size_t end = std::min(c.size(), start + kExcerptCodePoints);
  return utf8_of(c.data() + start, c.data() + end);
}

struct Hit {
  double score;
  Xapian::docid docid;  // in the whole index
  detail::StoredFields fields;
};

Result<ResultRecord> record_of(const Hit& hit, const std::vector<std::string>& words) {
  const detail::StoredFields& f = hit.fields;
  ResultRecord record;
  record.key = f.key;
  record.kind = f.kind;
  if (std::isfinite(hit.score)) record.score = hit.score;
  record.title = std::string(detail::stored_title(f.text));
  record.excerpt = excerpt_of(detail::stored_body(f.text), words);
  record.status = f.status;
  record.project_id = f.project.starts_with("p:") ? f.project.substr(2) : std::string();
  record.updated_at = f.updated;
  return record;
}

bool contains_every(std::string_view lowered_text, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return detail::holds_word(lowered_text, word); });
}

// Keeps the matches whose lower-cased text holds every word literally. Texts
// come from the shard's text store where it holds them, else from the
// index's cache when read before; the others are read through the shards'
// value streams and join the cache. Xapian's matcher walks the shards one
// after another and hands the decider each shard's document under the
// shard's own id, which repeats across shards, with its values read from
// that shard's value streams as the walk moves forward. The document's key
// (the shard_of that routed it) names its shard, so the cache is asked by
// the document's id in the whole index.
class ContainsEveryWord : public Xapian::MatchDecider {
 public:
  // `only_shard`: the query matches that shard's documents alone, so no
  // document's key need be read to name its shard.
  ContainsEveryWord(OpenIndex& open, LoweredTextCache& cache, const std::vector<std::string>& words,
                    std::optional<std::size_t> only_shard)
      : words_(words),
        cache_(cache),
        shards_(open.shards.size()),
        only_shard_(only_shard),
        stores_(open.text_stores),
        texts_(open.shards) {}
  bool operator()(const Xapian::Document& doc) const override {
    const std::size_t shard = only_shard_    ? *only_shard_
                              : shards_ <= 1 ? 0
                                             : shard_of(doc.get_value(detail::kKeySlot), shards_);
    const Xapian::docid id = shards_ <= 1 ? doc.get_docid() : combined_docid(doc.get_docid(), shard, shards_);
    const auto contains = [this](std::string_view text) { return contains_every(text, words_); };
    if (shard < stores_.size() && stores_[shard])
      if (std::optional<std::string_view> stored = stores_[shard]->text(doc.get_docid())) return contains(*stored);
    if (std::optional<bool> cached = cache_.check(id, contains)) return *cached;
    std::string text = texts_.text(shard, doc);
    const bool found = contains(text);
    cache_.put(id, std::move(text));
    return found;
  }

 private:
  const std::vector<std::string>& words_;
  LoweredTextCache& cache_;
  const std::size_t shards_;
  const std::optional<std::size_t> only_shard_;
  const std::vector<std::shared_ptr<const detail::TextStore>>& stores_;
  // Xapian's MatchDecider is const; the streams move forward as it checks.
  mutable detail::LoweredTextStreams texts_;
};

struct Collected {
  std::vector<Hit> page;
  std::uint64_t total = 0;
};

// Matches every document of one shard of the joined index and none of the
// other shards'. Xapian hands a posting source each shard by itself (it
// tells them by their uuids), and the documents under their ids there.
class OneShardsDocuments : public Xapian::PostingSource {
 public:
  explicit OneShardsDocuments(std::string uuid) : uuid_(std::move(uuid)) {}
  OneShardsDocuments* clone() const override { return new OneShardsDocuments(uuid_); }
  void init(const Xapian::Database& db) override {
    mine_ = db.get_uuid() == uuid_;
    started_ = false;
    count_ = mine_ ? db.get_doccount() : 0;
    if (mine_) {
      at_ = db.postlist_begin("");
      end_ = db.postlist_end("");
    }
  }
  Xapian::doccount get_termfreq_min() const override { return count_; }
  Xapian::doccount get_termfreq_est() const override { return count_; }
  Xapian::doccount get_termfreq_max() const override { return count_; }
  void next(double) override {
    if (!mine_) return;
    if (started_) ++at_;
    started_ = true;
  }
  void skip_to(Xapian::docid id, double) override {
    if (!mine_) return;
    started_ = true;
    at_.skip_to(id);
  }
  bool at_end() const override { return !mine_ || (started_ && at_ == end_); }
  Xapian::docid get_docid() const override { return *at_; }

 private:
  std::string uuid_;
  bool mine_ = false;
  bool started_ = false;
  Xapian::doccount count_ = 0;
  Xapian::PostingIterator at_;
  Xapian::PostingIterator end_;
};

// The page from `offset` and the exact total: checking at least every
// document makes the matcher count every match (after the literal check).
// With `only_shard`, of that shard's documents alone, scored as in the
// whole index.
Result<Collected> collect(OpenIndex& open, LoweredTextCache& cache, const QueryPlan& plan, std::uint64_t offset,
                          std::uint64_t size, std::optional<std::size_t> only_shard = std::nullopt) {
  Xapian::Database& db = open.all;
  Xapian::Enquire enquire(db);
  if (only_shard) {
    auto* documents = new OneShardsDocuments(open.shards[*only_shard].get_uuid());
    enquire.set_query(Xapian::Query(Xapian::Query::OP_FILTER, plan.query, Xapian::Query(documents->release())));
  } else {
    enquire.set_query(plan.query);
  }
  enquire.set_weighting_scheme(ShardStableBm25());
  const Xapian::doccount documents = db.get_doccount();
  const auto first = static_cast<Xapian::doccount>(std::min<std::uint64_t>(offset, documents));
  const auto count = static_cast<Xapian::doccount>(std::min<std::uint64_t>(size, documents));
  const ContainsEveryWord literal(open, cache, plan.verify_words, only_shard);
  const Xapian::MSet matches =
      enquire.get_mset(first, count, documents, nullptr, plan.verify_words.empty() ? nullptr : &literal);
  Collected out;
  out.total = matches.get_matches_estimated();
  for (auto it = matches.begin(); it != matches.end(); ++it)
    out.page.push_back({it.get_weight(), *it, ZARP_TRY(detail::stored_fields(it.get_document()))});
  return out;
}

// Pages up to this deep, of queries of up to this many terms, are collected
// from every shard at once. Each shard's query opens every term's postings in
// every shard: a pasted paragraph of hundreds of grams would hold them many
// times over, so it keeps the single walk.
constexpr std::uint64_t kParallelDepth = 1'000;
constexpr std::size_t kParallelTerms = 64;

// Each shard's first `offset + size` matches on a thread of its own, each
// through a searcher and a query of its own, merged in the order of the whole index
// (score, then document id): the same page and total as one walk of the
// joined index, whose matcher goes through the shards one after another.
Result<Collected> collect_from_each_shard(IndexReader& reader, LoweredTextCache& cache,
                                          const std::vector<std::string>& words, const SearchQuery& request,
                                          std::uint64_t size, std::size_t shards) {
  const std::uint64_t offset = request.offset;
  std::vector<IndexReader::Searcher> lent = reader.searchers(shards);
  // As IndexReader::read_open: after a failed try (later commits may have
  // overwritten what some searchers read), all move on together.
  return reader.with_tries([&](int n) -> std::optional<Result<Collected>> {
    if (n > 1)
      for (IndexReader::Searcher& searcher : lent) searcher.refresh();
    std::vector<std::optional<Result<Collected>>> parts(shards);
    std::vector<std::exception_ptr> failures(shards);
    run_per_shard(shards, [&](std::size_t shard) {
      try {
        // Xapian's queries count their references without atomics: each
        // thread builds its own.
        const QueryPlan plan = plan_query(words, request);
        parts[shard] = collect(lent[shard].open_index(), cache, plan, 0, offset + size, shard);
      } catch (...) {
        failures[shard] = std::current_exception();
      }
    });
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (const std::optional<Result<Collected>>& part : parts)
      if (IndexReader::retry_answer(*part, n)) return std::nullopt;
    Collected merged;
    for (std::optional<Result<Collected>>& part : parts) {
      if (!part->ok()) return part->failure();
      merged.total += (*part)->total;
      for (Hit& hit : (*part)->page) merged.page.push_back(std::move(hit));
    }
    std::sort(merged.page.begin(), merged.page.end(),
              [](const Hit& a, const Hit& b) { return a.score != b.score ? a.score > b.score : a.docid < b.docid; });
    const auto from = std::min<std::size_t>(offset, merged.page.size());
    const auto to = std::min<std::size_t>(offset + size, merged.page.size());
    merged.page = std::vector<Hit>(std::make_move_iterator(merged.page.begin() + from),
                                   std::make_move_iterator(merged.page.begin() + to));
    return merged;
  });
}

}  // namespace

std::uint64_t page_size(std::uint64_t limit) {
  if (limit == 0) return 1;
  return std::min(limit, kMaxPageSize);
}

Result<KeywordPage> run_keyword_query(AccountIndex& index, const SearchQuery& request) {
  if (code_point_count(request.query) > kMaxQueryCodePoints) return fail(std::string(errors::kQueryTooLong));
  const std::vector<std::string> words = split_words(calendar::unicode_lower(request.query));
  const std::uint64_t size = page_size(request.limit);

  Result<Collected> collected = fail(std::string());
  try {
    const QueryPlan plan = plan_query(words, request);
    const std::size_t shards = index.reader.shard_count();
    if (shards > 1 && request.offset + size <= kParallelDepth && plan.terms <= kParallelTerms)
      collected = collect_from_each_shard(index.reader, index.lowered_texts, words, request, size, shards);
    else
      collected = index.reader.read_open(
          [&](OpenIndex& open) { return collect(open, index.lowered_texts, plan, request.offset, size); });
  } catch (const Xapian::Error& e) {
    return engine_failure(e);
  }
  if (!collected.ok()) return collected.failure();

  KeywordPage page;
  page.total = collected->total;
  page.offset = request.offset;
  for (const Hit& hit : collected->page) page.results.push_back(ZARP_TRY(record_of(hit, words)));
  const std::uint64_t shown = request.offset + page.results.size();
  if (shown >= request.offset && shown < page.total) page.next_offset = shown;
  return page;
}

Json keyword_page_json(const KeywordPage& page) {
  Json results = Json::array();
  for (const ResultRecord& r : page.results) {
    Json record = Json::object();
    record["key"] = r.key;
    record["kind"] = r.kind;
    record["score"] = r.score ? Json(*r.score) : Json(nullptr);
    record["title"] = r.title;
    record["excerpt"] = r.excerpt;
    record["status"] = r.status;
    record["projectId"] = r.project_id;
    record["updatedAt"] = r.updated_at;
    results.push_back(std::move(record));
  }
  Json reply = Json::object();
  reply["results"] = std::move(results);
  reply["total"] = page.total;
  reply["offset"] = page.offset;
  reply["nextOffset"] = page.next_offset ? Json(*page.next_offset) : Json(nullptr);
  return reply;
}

}  // namespace zarp::search_index
