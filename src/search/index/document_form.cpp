#include "document_form.h"

#include <charconv>

#include "zarp/base/crypto.h"
#include "zarp/calendar/text/unicode_text.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/errors.h"
#include "zarp/search_index/grams.h"

namespace zarp::search_index::detail {

namespace {

// Xapian refuses terms over 245 bytes. A value that would not fit is named by
// its SHA-256 digest instead; the two forms differ in the byte after the
// prefix, so a raw value never takes a digest's place.
constexpr size_t kMaxTermBytes = 240;

// The stored text's form (see encode_stored).
constexpr char kTextStored = 'S';
constexpr char kTextInSlot = 'L';

std::string bounded_term(std::string_view prefix, std::string_view value) {
  std::string term(prefix);
  if (prefix.size() + 1 + value.size() <= kMaxTermBytes) {
    term += ':';
    term += value;
  } else {
    term += '#';
    term += sha256_hex(value);
  }
  return term;
}

// Grams are posted without positions: a word of several grams is proven by
// finding it in the lower-cased text (the literal check of the keyword
// query), which answers exactly what a phrase of its grams would. Positions
// were more than half of the index and most of the indexing time.
void post_grams(Xapian::Document& doc, std::string_view prefix, std::string_view lowered) {
  std::string term(prefix);
  for (const GramToken& gram : gram_tokens(lowered)) {
    term.resize(prefix.size());
    term += gram.text;
    doc.add_term(term);
  }
}

void put_field(std::string& out, std::string_view value) {
  out += std::to_string(value.size());
  out += ':';
  out += value;
}

}  // namespace

std::string key_term(std::string_view key) { return bounded_term("Q", key); }
std::string kind_term(std::string_view kind) { return bounded_term("XK", kind); }
std::string status_term(std::string_view status) { return bounded_term("XS", status); }
std::string project_term(std::string_view project) { return bounded_term("XP", project); }
std::string title_term(std::string_view gram) { return "XT" + std::string(gram); }
std::string all_term(std::string_view gram) { return "XA" + std::string(gram); }

Xapian::Document document_of(const SearchItem& item) {
  StoredFields stored{
      .key = item.key,
      .kind = item.kind,
      .status = item.status.value_or(""),
      .project = "p:" + item.project_id.value_or(""),
      .fingerprint = item.fingerprint,
      .updated = item.updated_at.value_or(""),
      .text = item.title + "\n" + item.body,
  };
  Xapian::Document doc;
  doc.add_boolean_term(key_term(stored.key));
  doc.add_boolean_term(kind_term(stored.kind));
  doc.add_boolean_term(status_term(stored.status));
  doc.add_boolean_term(project_term(stored.project));
  doc.add_boolean_term(bounded_term("XF", stored.fingerprint));
  const std::string lowered = calendar::unicode_lower(stored.text);
  post_grams(doc, "XT", calendar::unicode_lower(item.title));
  post_grams(doc, "XA", lowered);
  doc.add_value(kKeySlot, stored.key);
  doc.add_value(kFingerprintSlot, stored.fingerprint);
  doc.add_value(kLoweredTextSlot, lowered);
  doc.set_data(encode_stored(stored, lowered == stored.text));
  return doc;
}

// Length-prefixed fields in a fixed order, then the text's form: "S" when
// the text follows, "L" when it is the lower-cased copy in slot 2.
std::string encode_stored(const StoredFields& f, bool text_in_slot) {
  std::string out;
  out.reserve(f.key.size() + f.kind.size() + f.status.size() + f.project.size() + f.fingerprint.size() +
              f.updated.size() + (text_in_slot ? 0 : f.text.size()) + 32);
  for (std::string_view field :
       {std::string_view(f.key), std::string_view(f.kind), std::string_view(f.status), std::string_view(f.project),
        std::string_view(f.fingerprint), std::string_view(f.updated)})
    put_field(out, field);
  out += text_in_slot ? kTextInSlot : kTextStored;
  if (!text_in_slot) put_field(out, f.text);
  return out;
}

namespace {

Result<std::string> take_field(std::string_view& data) {
  size_t length = 0;
  const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), length);
  const size_t digits = static_cast<size_t>(end - data.data());
  if (ec != std::errc() || digits == 0 || digits >= data.size() || data[digits] != ':' ||
      data.size() - digits - 1 < length)
    return fail(kinds::kDamaged, errors::prefixed("damaged stored document"));
  std::string field(data.substr(digits + 1, length));
  data.remove_prefix(digits + 1 + length);
  return field;
}

}  // namespace

Result<StoredFields> stored_fields(const Xapian::Document& doc) {
  const std::string data_bytes = doc.get_data();
  std::string_view data = data_bytes;
  StoredFields f;
  for (std::string* field : {&f.key, &f.kind, &f.status, &f.project, &f.fingerprint, &f.updated})
    *field = ZARP_TRY(take_field(data));
  const char form = data.empty() ? '\0' : data.front();
  data.remove_prefix(data.empty() ? 0 : 1);
  if (form == kTextStored) f.text = ZARP_TRY(take_field(data));
  else if (form == kTextInSlot) f.text = doc.get_value(kLoweredTextSlot);
  else return fail(kinds::kDamaged, errors::prefixed("damaged stored document"));
  if (!data.empty()) return fail(kinds::kDamaged, errors::prefixed("damaged stored document"));
  return f;
}

std::string_view stored_title(std::string_view text) { return text.substr(0, text.find('\n')); }

std::string_view stored_body(std::string_view text) {
  const size_t line_feed = text.find('\n');
  return line_feed == std::string_view::npos ? std::string_view() : text.substr(line_feed + 1);
}

}  // namespace zarp::search_index::detail

namespace zarp::search_index {

Result<std::vector<IndexedItem>> read_index_items(AccountIndex& index) {
  try {
    return index.reader.read([](Xapian::Database& db) -> Result<std::vector<IndexedItem>> {
      std::vector<IndexedItem> items;
      items.reserve(db.get_doccount());
      for (auto posting = db.postlist_begin(""); posting != db.postlist_end(""); ++posting) {
        detail::StoredFields fields = ZARP_TRY(detail::stored_fields(db.get_document(*posting)));
        items.push_back({std::move(fields.key), std::move(fields.text), std::move(fields.fingerprint)});
      }
      return items;
    });
  } catch (const Xapian::Error& e) {
    return engine_failure(e);
  }
}

}  // namespace zarp::search_index
