/*
 * Adds the special tokens around one or two encoded texts. post_processor_from_json turns the
 * supported description types into one form: a template for a single text, one for a pair, and a
 * table from special token name to ids and token texts. apply walks the fitting template and joins
 * the parts, while added_tokens counts what the template will add, so that truncation can reserve
 * the room beforehand. Both look names up without a check of their own and rely on the parser
 * having filled the table.
 */
#include "tokenizer_parts.h"
#include "zarp/base/json_read.h"

namespace zarp::model_runtime {
namespace {

Failure bad_description(std::string_view what) {
  return fail(std::string(tokenizer_errors::kBadDescription) + std::string(what));
}

// Reads one template, keeping the order of its items, which is the order of the output.
Result<std::vector<PostProcessor::Item>> template_items(const Json* items) {
  if (items == nullptr || !items->is_array()) return bad_description("TemplateProcessing template");
  std::vector<PostProcessor::Item> out;
  for (const Json& item : *items) {
    const Json* special = find_member(item, "SpecialToken");
    const Json* sequence = find_member(item, "Sequence");
    // An item with both keys counts as a special token.
    const Json* body = special ? special : sequence;
    if (body == nullptr || !body->is_object()) return bad_description("TemplateProcessing item");
    PostProcessor::Item entry;
    entry.special = special != nullptr;
    entry.name = ZARP_TRY(get_string(*body, "id"));
    entry.type_id = ZARP_TRY(get_or<int64_t>(*body, "type_id", 0));
    // apply takes whatever is not "A" for the second text, so other names have to be refused here.
    if (!entry.special && entry.name != "A" && entry.name != "B")
      return bad_description("TemplateProcessing sequence " + entry.name);
    out.push_back(std::move(entry));
  }
  return out;
}

// [token, id] as RobertaProcessing and BertProcessing write their tokens.
Result<std::pair<std::string, int64_t>> token_pair(const Json& config, std::string_view key) {
  const Json* pair = find_member(config, key);
  if (pair == nullptr || !pair->is_array() || pair->size() != 2 || !(*pair)[0].is_string())
    return bad_description(std::string(key));
  // The pair is [text, id]; the id may still fail to convert, which fails the description.
  return std::pair<std::string, int64_t>{(*pair)[0].get<std::string>(), ZARP_TRY(to_i64((*pair)[1]))};
}

}  // namespace

// Counts ids, not items, as one special token may stand for several. RobertaProcessing gives 2 for
// a single text and 4 for a pair.
size_t PostProcessor::added_tokens(bool is_pair) const {
  size_t count = 0;
  for (const auto& item : is_pair ? pair : single)
    if (item.special) count += specials.at(item.name).first.size();
  return count;
}

// Type ids come from the template and replace those the texts were encoded with. Truncation has to
// be done by now, as nothing is cut here.
Encoding PostProcessor::apply(Encoding first, std::optional<Encoding> second) const {
  Encoding out;
  for (const auto& item : second ? pair : single) {
    if (item.special) {
      const auto& [ids, tokens] = specials.at(item.name);
      out.ids.insert(out.ids.end(), ids.begin(), ids.end());
      out.tokens.insert(out.tokens.end(), tokens.begin(), tokens.end());
      // One type id for each id keeps the lists equally long.
      out.type_ids.insert(out.type_ids.end(), ids.size(), item.type_id);
      continue;
    }
    const Encoding& sequence = item.name == "A" ? first : *second;
    out.ids.insert(out.ids.end(), sequence.ids.begin(), sequence.ids.end());
    out.tokens.insert(out.tokens.end(), sequence.tokens.begin(), sequence.tokens.end());
    out.type_ids.insert(out.type_ids.end(), sequence.ids.size(), item.type_id);
  }
  // Padding comes later, so each token here is a real one and gets a 1.
  out.attention_mask.assign(out.ids.size(), 1);
  return out;
}

Result<std::optional<PostProcessor>> post_processor_from_json(const Json& config) {
  // A null entry is valid and means no post-processor, unlike an object of unknown type, which
  // fails.
  if (config.is_null()) return std::optional<PostProcessor>{};
  const std::string* type = find_text_member(config, "type");
  if (type == nullptr) return unsupported_part("post-processor", config);
  PostProcessor processor;
  using Item = PostProcessor::Item;
  if (*type == "TemplateProcessing") {
    processor.single = ZARP_TRY(template_items(find_member(config, "single")));
    // Both templates are required, even if a caller only ever encodes single texts.
    processor.pair = ZARP_TRY(template_items(find_member(config, "pair")));
    const Json* specials = find_member(config, "special_tokens");
    if (specials == nullptr || !specials->is_object()) return bad_description("TemplateProcessing special_tokens");
    for (const auto& [name, token] : specials->items()) {
      std::vector<int64_t> ids;
      const Json* id_list = find_member(token, "ids");
      if (id_list == nullptr || !id_list->is_array())
        return bad_description("TemplateProcessing special token " + name);
      for (const Json& id : *id_list) ids.push_back(ZARP_TRY(to_i64(id)));
      std::vector<std::string> tokens = ZARP_TRY(get_list<std::string>(token, "tokens", to_string_value));
      // ids and tokens are parallel lists in an Encoding; a different length would shift the texts
      // against the ids.
      if (tokens.size() != ids.size()) return bad_description("TemplateProcessing special token " + name);
      processor.specials[name] = {std::move(ids), std::move(tokens)};
    }
    // Checked once for both templates, because the lookups with at() would throw on an unknown
    // name.
    for (const auto* items : {&processor.single, &processor.pair})
      for (const auto& item : *items)
        if (item.special && !processor.specials.contains(item.name))
          return bad_description("TemplateProcessing token " + item.name);
    return std::optional<PostProcessor>(std::move(processor));
  }
  if (*type == "RobertaProcessing" || *type == "BertProcessing") {
    const auto [cls, cls_id] = ZARP_TRY(token_pair(config, "cls"));
    const auto [sep, sep_id] = ZARP_TRY(token_pair(config, "sep"));
    processor.specials[cls] = {{cls_id}, {cls}};
    processor.specials[sep] = {{sep_id}, {sep}};
    // RoBERTa marks both texts as type 0 and doubles the separator; BERT
    // marks the second text as type 1.
    const bool roberta = *type == "RobertaProcessing";
    processor.single = {Item{true, cls, 0}, Item{false, "A", 0}, Item{true, sep, 0}};
    // With two tokens in A and one in B, BERT yields the types 0 0 0 0 1 1: the first separator
    // still counts to A, the last one to B. RoBERTa yields eight minus one, seven zeros.
    processor.pair = {Item{true, cls, 0}, Item{false, "A", 0}, Item{true, sep, 0}};
    if (roberta) processor.pair.push_back(Item{true, sep, 0});
    processor.pair.push_back(Item{false, "B", roberta ? 0 : 1});
    processor.pair.push_back(Item{true, sep, roberta ? 0 : 1});
    return std::optional<PostProcessor>(std::move(processor));
  }
  return unsupported_part("post-processor", config);
}

}  // namespace zarp::model_runtime
