// The fake backend's block format: a page record in the old form (its text
// in the record) becomes a page record without text plus one record per
// block. A note with a document keeps its blocks; a note with text only
// becomes one "markdown" block holding the whole text, which gives the same
// text and links back; a day's lines become blocks whose line form is the
// same line. The conversion is lossless by construction, not the real
// backend's, so a client may later rewrite block kinds it parses otherwise.
#include "fake_cloud_blocks.h"

#include <algorithm>
#include <string>

namespace zarp::cloud_auth::testing {

namespace {

bool is_order_key(const Json& value) {
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return !text.empty() && text.back() != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

// Blocks keep their keys when every one has a key in increasing order, else
// take their positions (0, 1, 2 ...), which every client reads as keys.
Json positioned(Json blocks) {
  bool keep = true;
  for (std::size_t i = 0; i < blocks.size() && keep; ++i) {
    const Json* key = blocks[i].contains("cloudPosition") ? &blocks[i]["cloudPosition"] : nullptr;
    keep = key != nullptr && is_order_key(*key) &&
           (i == 0 || blocks[i - 1]["cloudPosition"].get<std::string>() < key->get<std::string>());
  }
  if (keep) return blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i]["cloudPosition"] = static_cast<long long>(i);
  return blocks;
}

std::optional<Json> note_blocks(const Json& data) {
  if (data.contains("document")) {
    const Json& document = data["document"];
    if (!document.is_object() || !document.contains("blocks") || !document["blocks"].is_array()) return std::nullopt;
    for (const Json& block : document["blocks"])
      if (!block.is_object() || !block.contains("id") || !block["id"].is_string()) return std::nullopt;
    return document["blocks"];
  }
  if (!data.contains("body") || !data["body"].is_string()) return std::nullopt;
  Json block{{"id", "body"}, {"type", "markdown"}, {"text", data["body"]}, {"prefix", ""}, {"indent", 0}};
  if (data.contains("links") && data["links"].is_array() && !data["links"].empty()) block["links"] = data["links"];
  return Json::array({block});
}

std::optional<Json> day_blocks(const Json& data) {
  if (!data.contains("lines") || !data["lines"].is_array()) return Json::array();
  Json blocks = Json::array();
  for (const Json& line : data["lines"]) {
    if (!line.is_object() || !line.contains("id") || !line["id"].is_string() || !line.contains("text") ||
        !line["text"].is_string())
      return std::nullopt;
    const long long level =
        line.contains("indent") && line["indent"].is_number_integer() ? line["indent"].get<long long>() : 0;
    const long long indent = 2 * std::max(0LL, level);
    Json block{{"id", line["id"]}, {"text", line["text"]}, {"indent", indent}};
    if (line.contains("todo")) {
      block["type"] = "todo";
      block["prefix"] =
          line.contains("todoPrefix") && line["todoPrefix"].is_string() ? line["todoPrefix"] : Json("- [ ] ");
      block["checked"] = line["todo"] == true;
      block["doing"] = line.contains("doing") && line["doing"] == true;
    } else {
      block["type"] = "p";
      block["prefix"] = std::string(static_cast<std::size_t>(indent), ' ');
    }
    for (const char* key : {"links", "taskId"})
      if (line.contains(key)) block[key] = line[key];
    blocks.push_back(block);
  }
  return blocks;
}

}  // namespace

bool is_old_form_page(const Json& entity) {
  const std::string kind = entity.value("entityType", "");
  if (kind != "note" && kind != "daily_note") return false;
  if (entity.value("deleted", false)) return false;
  const Json& data = entity.contains("data") ? entity["data"] : Json(nullptr);
  return !(data.is_object() && data.contains("blockFormat") && data["blockFormat"] == kFakeBlockFormat);
}

std::optional<PageAsBlocks> page_as_blocks(const std::string& kind, const std::string& id, const Json& data) {
  if (!data.is_object()) return std::nullopt;
  const bool note = kind == "note";
  std::optional<Json> blocks = note ? note_blocks(data) : day_blocks(data);
  if (!blocks) return std::nullopt;
  PageAsBlocks out;
  out.page = data;
  for (const char* key : {"body", "links", "document", "cloudPosition", "lines"}) out.page.erase(key);
  out.page["blockFormat"] = kFakeBlockFormat;
  const std::string block_kind = note ? "note_block" : "daily_block";
  for (Json& block : positioned(std::move(*blocks))) {
    Json record_data = note ? Json{{"noteId", id}} : Json{{"date", id}};
    const std::string block_id = block["id"].get<std::string>();
    record_data["block"] = std::move(block);
    out.blocks.push_back(Json{{"entityType", block_kind},
                              {"entityId", dump_json(Json::array({id, block_id}))},
                              {"data", std::move(record_data)}});
  }
  return out;
}

}  // namespace zarp::cloud_auth::testing
