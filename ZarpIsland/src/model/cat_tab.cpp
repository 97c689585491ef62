/*
 * Gives the cat tab its texts, colours and portrait, and passes its buttons on to the island
 * model. The state lives in the model (the draft, the line and how much of it is typed, the open
 * chat, the picker, the persona), so this object keeps nothing between calls. view() is rebuilt on
 * each read after changed, while portrait() is asked separately with a time, which lets the
 * picture move without rebuilding the rest.
 */
#include "model/cat_tab.h"

#include "cat/cat_lines.h"
#include "cat/cat_portrait.h"
#include "model/island_model.h"
#include "shared/language.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

// English first, Chinese second. The order is tied to quickReply(): entries 0 to 2 are sent as
// chat messages, entry 3 asks for another line. view() also counts on there being four.
const char* kReplies[][2] = {{"Talk with me", "陪我聊两句"},
                             {"I'm tired", "我有点累"},
                             {"Encourage me", "夸夸我"},
                             {"Something else", "说点别的"}};

}  // namespace

CatTab::CatTab(IslandModel& model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model_, &IslandModel::changed, this, &CatTab::changed);
}

QString CatTab::draft() const { return QString::fromStdString(model_.catDraft()); }

void CatTab::setDraft(const QString& text) {
  // An unchanged text returns without a signal, so a field bound both ways to the draft does not
  // set off a loop of updates.
  if (draft() == text) return;
  model_.catDraft() = text.toStdString();
  emit changed();
}

QVariantMap CatTab::view() const {
  const bool en = model_.english();
  const bool light = model_.pref().flag("light");
  const QString quote = QString::fromStdString(model_.quote());
  // The typed count may run past the end of the line, so it is capped: a count of 14 on a line of
  // 10 shows 10 and counts as finished.
  const int shown = std::min<int>(model_.quoteCount(), static_cast<int>(quote.size()));
  QVariantMap v;
  // A bar follows the text while it is being typed and a small triangle once it is whole. An empty
  // line shows just the triangle.
  v["bubble"] = quote.left(shown) + (shown < quote.size() ? QStringLiteral("\u258D") : QStringLiteral("\u25BE"));
  v["quote"] = quote;
  v["sayAnother"] = pick(en, "Say another", "再说一句");
  v["placeholder"] = pick(en, "Talk to the cat…  Esc to return", "跟小猫说…  Esc 返回");
  v["chatOpen"] = model_.catChatOpen();
  // Both tests are needed: a pending action of another kind must not make the cat look as if it is
  // thinking.
  v["thinking"] = model_.pending().has_value() && model_.pendingAction() == "cat-chat";
  QVariantList replies;
  // The labels are numbered from 1, the replies from 0: "1" in front of a label stands for
  // quickReply(0).
  for (int i = 0; i < 4; ++i) replies << QString::number(i + 1) + ' ' + QString::fromUtf8(kReplies[i][en ? 0 : 1]);
  v["replies"] = replies;
  const std::string persona = model_.pref().text("persona");
  const IslandColors& palette = model_.colors();
  v["persona"] = catPersonaName(persona, en);
  v["personaColor"] = catPersonaColor(persona, palette);
  v["pickerOpen"] = model_.catPersonaPickerOpen();
  QVariantList personas;
  for (const char* key : kCatPersonas)
    personas << QVariantMap{{"key", key},
                            {"name", catPersonaName(key, en)},
                            {"tagline", catPersonaTagline(key, en)},
                            {"color", catPersonaColor(key, palette)},
                            {"selected", persona == key}};
  v["personas"] = personas;
  v["lineColor"] = QColor(light ? "#3A3A3C" : "#C6C6C9");
  v["bubbleColor"] = QColor(light ? "#F4F4F6" : "#141416");
  v["bubbleBorder"] = QColor(light ? "#E6E6E9" : "#232326");
  v["fieldColor"] = QColor(light ? "#F4F4F6" : "#141416");
  v["fieldBorder"] = QColor(light ? "#D8D8DC" : "#2B2B2E");
  v["green"] = QColor(palette.green.r, palette.green.g, palette.green.b);
  v["animated"] = model_.pref().flag("pixelAnim") && !model_.reduceMotion();
  return v;
}

QVariantMap CatTab::portrait(double seconds) const {
  const std::string phase = model_.phaseText().toStdString();
  const bool sleeping = phase == "rest" || phase == "breakEnd";
  const bool animated = model_.pref().flag("pixelAnim") && !model_.reduceMotion();
  QVariantMap palette;
  const auto cells = catPortraitPalette();
  // A QVariantMap needs string keys, so each palette key becomes a string.
  for (auto it = cells.begin(); it != cells.end(); ++it) palette.insert(QString(it.key()), it.value());
  const bool en = model_.english();
  return {{"rows", catPortraitRows(catPortraitPose(sleeping, animated, seconds))},
          {"palette", palette},
          {"label", phase == "rest" ? pick(en, "The cat is napping", "小猫在打盹")
                                    : pick(en, "The cat is keeping you company", "小猫在旁边陪你")}};
}

// The line is kept in the model, so coming back to the tab shows the same one; a new one is
// fetched only when there is none.
void CatTab::shown() {
  if (model_.quote().empty()) model_.refreshQuote();
}
void CatTab::sayAnother() { model_.refreshQuote(); }
void CatTab::finishTyping() { model_.finishQuote(); }

void CatTab::quickReply(int index) {
  // Index 3 is taken before the range check, which would otherwise drop it with the invalid ones.
  if (index == 3) return model_.refreshQuote();
  if (index < 0 || index > 2) return;
  model_.setCatChatOpen(true);
  // sendCatChat() takes no text, so the reply has to be in the draft before the call. It replaces
  // whatever was being typed there.
  model_.catDraft() = kReplies[index][model_.english() ? 0 : 1];
  model_.sendCatChat();
  emit changed();
}

void CatTab::send() { model_.sendCatChat(); }
void CatTab::closeChat() { model_.setCatChatOpen(false); }
void CatTab::togglePicker() { model_.setCatPersonaPickerOpen(!model_.catPersonaPickerOpen()); }

void CatTab::choosePersona(const QString& key) {
  auto next = apply_preference_patch(model_.pref(), Json{{"persona", key.toStdString()}});
  // A refused patch leaves the preferences as they were; the new line and the closing of the
  // picker follow either way.
  if (next) model_.setPref(std::move(next).value());
  model_.refreshQuote();
  model_.setCatPersonaPickerOpen(false);
}

}  // namespace zarp::native_island
