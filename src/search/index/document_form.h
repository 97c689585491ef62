// How one SearchItem becomes a Xapian document, and how its stored fields
// read back. The nine fields of the index:
//
//   field        in the engine
//   key          boolean term "Q:" + key, value slot 0 (columnar), stored
//   kind         boolean term "XK:" + kind, stored
//   status       boolean term "XS:" + status ("" when absent), stored
//   project      boolean term "XP:" + "p:" + project id ("p:" alone when absent), stored
//   fingerprint  boolean term "XF:" + fingerprint, value slot 1 (columnar), stored
//   updated      stored
//   title        XT + gram, title lower-cased
//   all          XA + gram, title LF body lower-cased
//   text         stored: title LF body, case kept; lower-cased in value slot 2.
//                A text with nothing to lower-case (Chinese, or typed in lower
//                case) is kept only in slot 2, and the stored data says so.
//
// Grams carry no positions: a query word of several grams is proven by the
// lower-cased text in slot 2, not by a phrase. Boolean terms carry no
// within-document frequency, so only the grams count for ranking and
// document length. The schema mark names the layout, so an index written
// with another one (the earlier layout kept positions) is rebuilt.
#pragma once

#include <xapian.h>

#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index::detail {

inline constexpr Xapian::valueno kKeySlot = 0;
inline constexpr Xapian::valueno kFingerprintSlot = 1;
// The `all` text lower-cased, for the literal check of query words that grams
// cannot prove: value slots are stored uncompressed and read in document
// order, where the stored data would be inflated and lower-cased per hit.
inline constexpr Xapian::valueno kLoweredTextSlot = 2;

// The schema mark kept in the index's metadata; an index without it (and with
// documents), or with another one, is foreign and gets rebuilt.
inline constexpr std::string_view kSchemaKey = "zarp.search-index.schema";
inline constexpr std::string_view kSchemaMark =
    "v1 key kind status project fingerprint updated title all text; grams=zarp_grams; positions=none; "
    "slot 2=lowered text; text once when lowered";

std::string key_term(std::string_view key);
std::string kind_term(std::string_view kind);
std::string status_term(std::string_view status);
// `project` is the stored form: "p:" followed by the project id.
std::string project_term(std::string_view project);
std::string title_term(std::string_view gram);
std::string all_term(std::string_view gram);

Xapian::Document document_of(const SearchItem& item);

// What a document keeps for reading back.
struct StoredFields {
  std::string key;
  std::string kind;
  std::string status;
  std::string project;
  std::string fingerprint;
  std::string updated;
  std::string text;  // title, a line feed, body
};
// `text_in_slot`: the text equals its lower-cased copy in slot 2 and is left
// out of the stored data.
std::string encode_stored(const StoredFields& fields, bool text_in_slot);
// The fields of a stored document, its text read back from slot 2 where the
// stored data left it out.
Result<StoredFields> stored_fields(const Xapian::Document& doc);

// The title is the stored text up to its first line feed, the body what follows it.
std::string_view stored_title(std::string_view text);
std::string_view stored_body(std::string_view text);

}  // namespace zarp::search_index::detail
