#include "document_form.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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

// A gram term (its two-byte prefix and up to three code points, at most 14
// bytes of UTF-8) packed into two integers whose big-endian bytes are the
// term's, zero-padded: comparing them compares the terms' bytes, and no gram
// holds a zero byte, so the padding tells the length.
struct PackedTerm {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend auto operator<=>(const PackedTerm&, const PackedTerm&) = default;
};

constexpr std::size_t kPackedBytes = 16;

std::uint64_t big_endian_at(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

PackedTerm packed_term(std::string_view prefix, const char32_t* first, std::size_t length) {
  std::string utf8(prefix);
  for (std::size_t i = 0; i < length; ++i) calendar::append_utf8(utf8, first[i]);
  unsigned char bytes[kPackedBytes] = {};
  std::memcpy(bytes, utf8.data(), std::min(utf8.size(), kPackedBytes));
  return {big_endian_at(bytes), big_endian_at(bytes + 8)};
}

std::string unpacked_term(const PackedTerm& term) {
  std::string bytes(kPackedBytes, '\0');
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[i] = static_cast<char>(term.high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<char>(term.low >> (56 - 8 * i));
  }
  bytes.resize(bytes.find_last_not_of('\0') + 1);
  return bytes;
}

void pack_grams(std::vector<PackedTerm>& out, std::string_view prefix, std::string_view lowered) {
  for_each_gram(code_points(lowered), [&](const char32_t* first, std::size_t length, std::size_t) {
    out.push_back(packed_term(prefix, first, length));
  });
}

// Grams are posted without positions: a word of several grams is proven by
// finding it in the lower-cased text (the literal check of the keyword
// query), which answers exactly what a phrase of its grams would. Positions
// were more than half of the index and most of the indexing time.
//
// Each distinct gram is added once with its count, in the terms' order: the
// document keeps its terms in a map, and adding each occurrence by itself
// looked the gram up there again (a sixth of building a note's document).
void post_grams(Xapian::Document& doc, std::vector<PackedTerm>& grams) {
  std::sort(grams.begin(), grams.end());
  for (auto run = grams.begin(); run != grams.end();) {
    const auto next = std::find_if(run, grams.end(), [&](const PackedTerm& gram) { return gram != *run; });
    doc.add_term(unpacked_term(*run), static_cast<Xapian::termcount>(next - run));
    run = next;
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
  std::vector<PackedTerm> grams;
  grams.reserve(lowered.size() + item.title.size());
  pack_grams(grams, "XT", calendar::unicode_lower(item.title));
  pack_grams(grams, "XA", lowered);
  post_grams(doc, grams);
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
