/*
 * Works out what the cards for pending agent requests display and what an answer to them sends,
 * leaving the drawing to others. For a permission request, permissionCardLook gathers the command
 * text, the danger verdict, a line diff and the button titles, and permissionAllowChoice builds on
 * that same result, so what is sent agrees with what was shown. Questions run through
 * AgentQuestionFlow, whose step, picks and typed texts carry the state between calls. Key presses
 * are turned into actions separately, without looking at that state. Apart from the disk read for
 * a write's preview, results depend on the arguments, the flow's fields and the island's language.
 */
#include "agents/requests/request_cards.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

// A missing key, a value that is not a string and a non-object input all give the same empty
// string. Callers that must tell "absent" from "empty" ask memberOf as well.
QString stringAt(const Json& input, const char* key) {
  if (!input.is_object()) return {};
  auto found = input.find(key);
  return found != input.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

const Json* memberOf(const Json& object, const char* key) { return jsonMember(object, key); }

// Takes what follows the last slash: "src/a.cpp" gives "a.cpp", and a path ending in a slash gives
// an empty name.
QString fileNameOf(const QString& path) { return path.section('/', -1); }

void capLines(QList<AgentDiffLine>& lines) {
  if (lines.size() > kDiffPreviewLines) lines.resize(kDiffPreviewLines);
}

// The text of a file that is small enough and valid UTF-8.
std::optional<QString> smallTextFile(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  // The size is checked before opening, so a huge file costs no read; directories are refused here
  // too.
  if (!info.exists() || !info.isFile() || info.size() > kDiffReadLimit) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asks for one byte more than the limit, so a file that grew after the size check is noticed and
  // refused instead of being previewed cut off.
  const QByteArray bytes = file.read(kDiffReadLimit + 1);
  if (bytes.size() > kDiffReadLimit) return std::nullopt;
  // Stateless makes a multi-byte character cut off at the end count as an error, instead of being
  // held back for a next chunk that will not come.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QString trimmedAll(const QString& text) { return trimBlanksAndBreaks(text); }

// Takes spaces and tabs off both ends and leaves other characters, line breaks included. In a text
// of blanks alone, begin reaches end and the result is empty.
QString trimSpacesTabs(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

// --- the diff preview ------------------------------------------------------------

QStringList splitLines(const QString& text) {
  // split would return one empty piece here, which would show up as a blank line in the diff of a
  // new or emptied file.
  if (text.isEmpty()) return {};
  QStringList pieces = text.split('\n');
  // A final line break ends the last line and does not start another: "a\nb\n" gives a and b. Just
  // one empty piece is dropped, so "a\n\n" keeps its blank second line.
  if (pieces.size() > 1 && pieces.last().isEmpty()) pieces.removeLast();
  return pieces;
}

// Gives only the changed lines, without context. The common start and end are cut off first, and
// what is left in the middle is aligned by its longest common subsequence, so a small edit in a
// long file needs only a small table.
LineDiff lineDiff(const QStringList& oldLines, const QStringList& newLines) {
  qsizetype prefix = 0;
  while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix] == newLines[prefix]) ++prefix;
  qsizetype suffix = 0;
  // The bounds leave out the lines already in the prefix, so no line is matched twice. With old
  // [a] and new [a, a], the prefix takes one line, the suffix must stay 0, and one added line
  // results.
  while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
         oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
    ++suffix;
  const QStringList before = oldLines.mid(prefix, oldLines.size() - prefix - suffix);
  const QStringList after = newLines.mid(prefix, newLines.size() - prefix - suffix);
  const qsizetype d = before.size(), n = after.size();
  LineDiff out;
  auto add = [&](const QString& line) {
    out.lines.append({line, '+'});
    ++out.added;
  };
  auto remove = [&](const QString& line) {
    out.lines.append({line, '-'});
    ++out.removed;
  };
  if (d == 0) {
    for (const QString& line : after) add(line);
    return out;
  }
  // The table grows with the product of both sizes, so this caps time and memory: 400 by 400 lines
  // is still aligned, 401 by 400 is shown as all removed, then all added. The product is taken in
  // 64 bits to keep it from overflowing.
  if (static_cast<qint64>(d) * n > kDiffTableCells) {
    for (const QString& line : before) remove(line);
    for (const QString& line : after) add(line);
    return out;
  }
  if (n == 0) {
    for (const QString& line : before) remove(line);
    return out;
  }
  const qsizetype width = n + 1;
  // One extra row and column of zeros stand for "nothing left", so the fill needs no edge checks.
  // Cell (h, o) holds the length of the longest common subsequence of before from h on and after
  // from o on, hence the filling from the end backwards.
  std::vector<int> table(static_cast<size_t>((d + 1) * width), 0);
  auto at = [&](qsizetype h, qsizetype o) -> int& { return table[static_cast<size_t>(h * width + o)]; };
  for (qsizetype h = d - 1; h >= 0; --h)
    for (qsizetype o = n - 1; o >= 0; --o)
      at(h, o) = before[h] == after[o] ? at(h + 1, o + 1) + 1 : std::max(at(h + 1, o), at(h, o + 1));
  qsizetype l = 0, k = 0;
  // Walks forward along the longest match; equal lines advance both sides and are not output. A
  // tie goes to the removal, so a replaced line reads as "-" before "+": for [x] against [y] both
  // neighbours are 0, x is removed, and the loop below adds y.
  while (l < d) {
    if (k < n && before[l] == after[k]) {
      ++l;
      ++k;
    } else if (k < n && at(l + 1, k) < at(l, k + 1)) {
      add(after[k++]);
    } else {
      remove(before[l++]);
    }
  }
  while (k < n) add(after[k++]);
  return out;
}

// None means the tool is not a file change known here. A known tool with missing or odd input
// still gives a preview, possibly with zero counts and no lines.
std::optional<AgentDiffPreview> diffPreview(const QString& tool, const Json& input) {
  AgentDiffPreview preview;
  const Json* pathValue = memberOf(input, "file_path");
  if (!pathValue) pathValue = memberOf(input, "path");
  if (pathValue && pathValue->is_string())
    preview.file = fileNameOf(QString::fromStdString(pathValue->get<std::string>()));
  // Sums over several diffs. The counts cover the full change, while the lines are cut to the
  // limit only at the end, so added plus removed can exceed the number of lines shown.
  auto take = [&](const LineDiff& diff) {
    preview.added += diff.added;
    preview.removed += diff.removed;
    preview.lines += diff.lines;
  };
  if (tool == "Edit" || tool == "replace") {
    take(lineDiff(splitLines(stringAt(input, "old_string")), splitLines(stringAt(input, "new_string"))));
  } else if (tool == "MultiEdit") {
    const Json* edits = memberOf(input, "edits");
    // All or nothing: one entry that is not an object leaves the preview empty. Otherwise each
    // edit is diffed by itself, and the results follow one another in list order.
    if (edits && edits->is_array() &&
        std::all_of(edits->begin(), edits->end(), [](const Json& edit) { return edit.is_object(); }))
      for (const Json& edit : *edits)
        take(lineDiff(splitLines(stringAt(edit, "old_string")), splitLines(stringAt(edit, "new_string"))));
  } else if (tool == "Write" || tool == "write_file") {
    const QStringList newLines = splitLines(stringAt(input, "content"));
    QString path = stringAt(input, "file_path");
    if (!memberOf(input, "file_path")) path = stringAt(input, "path");
    // Compares with what is on disk at this moment, so the call must come before the write happens
    // to show a change. A file that smallTextFile refuses (absent, too big, not UTF-8) makes the
    // new content count as all added.
    if (const std::optional<QString> old = smallTextFile(path)) {
      take(lineDiff(splitLines(*old), newLines));
    } else {
      preview.added = static_cast<int>(newLines.size());
      for (qsizetype i = 0; i < newLines.size() && i < kDiffPreviewLines; ++i) preview.lines.append({newLines[i], '+'});
    }
  } else if (tool == "apply_patch") {
    const QString text = memberOf(input, "command") && memberOf(input, "command")->is_string()
                             ? stringAt(input, "command")
                             : stringAt(input, "patch");
    QStringList names;
    for (const QString& line : text.split('\n')) {
      for (const char* head : {"*** Update File: ", "*** Add File: ", "*** Delete File: "})
        if (line.startsWith(head)) {
          // "*** Update File: src/a.cpp" gives "a.cpp"; a patch over several files lists their
          // names joined by commas.
          names.append(fileNameOf(line.mid(line.lastIndexOf(": ") + 2)));
          break;
        }
      if (line.startsWith("+++") || line.startsWith("---") || line.startsWith("***")) continue;
      if (!line.startsWith('+') && !line.startsWith('-')) continue;
      if (line.startsWith('+')) ++preview.added;
      else ++preview.removed;
      // Storing stops at the limit but counting goes on. The sign is moved out of the text into
      // its own field.
      if (preview.lines.size() < kDiffPreviewLines) preview.lines.append({line.mid(1), line[0]});
    }
    preview.file = names.join(", ");
  } else {
    return std::nullopt;
  }
  capLines(preview.lines);
  return preview;
}

// --- blocks ---------------------------------------------------------------------

QStringList nonBlankLines(const QString& text) {
  QStringList lines;
  // Blankness is tested on a trimmed copy; the kept line retains its indentation.
  for (const QString& piece : text.split('\n', Qt::SkipEmptyParts))
    if (!piece.trimmed().isEmpty()) lines.append(piece);
  return lines;
}

std::optional<MarkedText> markedText(const QString& text, const std::optional<QString>& segment) {
  // An empty segment would be found at position 0 and give a mark around nothing.
  if (!segment || segment->isEmpty()) return std::nullopt;
  const qsizetype at = text.indexOf(*segment);
  if (at < 0) return std::nullopt;
  return MarkedText{text.left(at), *segment, text.mid(at + segment->size())};
}

QString moreLinesText(int hidden, bool expanded, bool inlineForm) {
  if (expanded) return pick("Collapse", "收起");
  const QString n = QString::number(hidden);
  const QString lines = n + " more line" + (hidden == 1 ? "" : "s");
  if (islandEnglish()) return lines + (inlineForm ? ". Click to expand" : ". Click the logo to expand");
  return "还有 " + n + (inlineForm ? " 行，点这里展开" : " 行，点 logo 展开");
}

// --- the permission card -----------------------------------------------------------

QString dangerHead(const QString& reason) {
  qsizetype at = reason.indexOf(QStringLiteral("："));
  // The space is part of the match, so a bare colon, as in "C:/x", does not end the head.
  if (at < 0) at = reason.indexOf(": ");
  return at < 0 ? reason : reason.left(at);
}

QString suggestionTitle(const Json& suggestion) {
  if (stringAt(suggestion, "type") == "setMode" && stringAt(suggestion, "mode") == "acceptEdits")
    return pick("Allow all edits", "允许所有编辑");
  return pick("Always allow", "总是允许");
}

QString suggestionDescription(const Json& suggestion) {
  const Json* mode = memberOf(suggestion, "mode");
  if (stringAt(suggestion, "type") == "setMode" && mode && mode->is_string()) {
    const QString m = QString::fromStdString(mode->get<std::string>());
    return islandEnglish() ? "Switch to " + m + " mode" : "切换到 " + m + " 模式";
  }
  QStringList rules;
  const Json* list = memberOf(suggestion, "rules");
  // A single entry that is not an object leaves the whole rule list out. A rule with toolName
  // "Bash" and ruleContent "ls" reads "Bash(ls)"; without ruleContent it is just "Bash".
  if (list && list->is_array() && std::all_of(list->begin(), list->end(), [](const Json& r) { return r.is_object(); }))
    for (const Json& rule : *list) {
      QString text = stringAt(rule, "toolName");
      const Json* content = memberOf(rule, "ruleContent");
      if (content && content->is_string()) text += "(" + QString::fromStdString(content->get<std::string>()) + ")";
      rules.append(text);
    }
  const QString destination = stringAt(suggestion, "destination");
  QString scope;
  if (destination == "session") scope = pick("this session", "本次会话");
  else if (destination == "localSettings") scope = pick("this project (local)", "本项目（本机）");
  else if (destination == "projectSettings") scope = pick("this project", "本项目");
  else if (destination == "userSettings") scope = pick("all projects", "所有项目");
  return islandEnglish() ? "Allow " + rules.join(", ") + " from now on (" + scope + ")"
                         : "以后允许 " + rules.join(", ") + "（" + scope + "）";
}

// The order of steps matters: the command text decides whether the draft is an edit, that decides
// the effective input, the danger is judged on it, and suggestion, label and titles follow from
// these.
PermissionCardLook permissionCardLook(const AgentPendingRequest& request, const PermissionCardState& state) {
  PermissionCardLook look;
  const Json* command = memberOf(request.input, "command");
  if (command && command->is_string()) {
    look.commandText = QString::fromStdString(command->get<std::string>());
  } else if (command && command->is_array() &&
             std::all_of(command->begin(), command->end(), [](const Json& part) { return part.is_string(); })) {
    QStringList parts;
    for (const Json& part : *command) parts.append(QString::fromStdString(part.get<std::string>()));
    look.commandText = parts.join(' ');
  }
  // A command given as an array is joined by spaces for display only; it cannot be edited, since
  // the draft is written back as one string.
  look.canEditCommand = request.source == "claude" && command && command->is_string();
  const bool editing = state.mode == PermissionCardMode::edit;
  // Typing the original command again makes the card unedited. Where there is no command text,
  // edit mode counts as edited whatever the draft holds.
  look.isEdited = editing && (!look.commandText || state.draft != *look.commandText);
  look.effectiveInput = request.input;
  if (look.isEdited) look.effectiveInput["command"] = state.draft.toStdString();
  look.hasReason = state.mode == PermissionCardMode::reason && !trimmedAll(state.reason).isEmpty();
  // Judges the draft when there is one, so the warning follows the user's edits; the diff below
  // stays with the request's own input.
  look.danger = agentDanger(request.tool, &look.effectiveInput);
  look.diff = diffPreview(request.tool, request.input);
  // A lasting permission is offered only for the command as requested and without a danger: the
  // suggestion was made for the original input, not for an edited one. Only the first suggestion
  // is used.
  if (request.source == "claude" && !look.danger && !look.isEdited && !request.suggestions.empty())
    look.suggestion = request.suggestions.front();
  look.summary = toolInputSummary(&request.input);
  // More than 8 diff lines can expand, so 9 do and 8 do not; for a command or summary the
  // threshold is 6 non-blank lines. A preview without lines still takes the first branch.
  if (look.diff) look.canExpand = look.diff->lines.size() > 8;
  else look.canExpand = nonBlankLines(look.commandText ? *look.commandText : look.summary).size() > 6;
  look.label = look.danger ? request.tool + " · " + dangerHead(look.danger->reason) : request.tool;
  const QString description = stringAt(request.input, "description");
  if (memberOf(request.input, "description") && memberOf(request.input, "description")->is_string())
    look.note = description;
  look.denyTitle = look.hasReason ? pick("Deny and send", "拒绝并发送") : pick("Deny", "拒绝");
  look.allowTitle = look.isEdited     ? pick("Allow edited", "按改后的允许")
                    : look.suggestion ? pick("Allow once", "允许一次")
                                      : pick("Allow", "允许");
  // Must stay the same test as the one at the start of permissionAllowChoice, or an enabled button
  // would send nothing.
  look.allowEnabled = !(editing && trimmedAll(state.draft).isEmpty());
  if (look.suggestion) {
    look.rememberTitle = suggestionTitle(*look.suggestion);
    look.rememberTip = suggestionDescription(*look.suggestion);
  }
  return look;
}

AllowChoice permissionAllowChoice(const AgentPendingRequest& request, const PermissionCardState& state) {
  if (state.mode == PermissionCardMode::edit && trimmedAll(state.draft).isEmpty()) return {};
  const PermissionCardLook look = permissionCardLook(request, state);
  AllowChoice choice{true, std::nullopt};
  // Left empty for an unedited command, so the caller can tell "as requested" from a replacement.
  if (look.isEdited) choice.updatedInput = look.effectiveInput;
  return choice;
}

QString permissionDenyMessage(const PermissionCardState& state) {
  // A reason typed earlier counts only while the card is in reason mode; after switching away, the
  // denial goes out without it. The trimming is only for the test, and the text is passed on as
  // typed.
  const bool hasReason = state.mode == PermissionCardMode::reason && !trimmedAll(state.reason).isEmpty();
  return denyMessage(hasReason ? state.reason : QString());
}

// --- the question card ------------------------------------------------------------

int AgentQuestionFlow::current() const { return std::min(step, std::max(static_cast<int>(questions.size()) - 1, 0)); }

// Returns true only for a lone single-choice question, where one pick completes the answer. In a
// series, a single-choice pick moves on to the next question, while multi-choice waits for
// advance.
bool AgentQuestionFlow::toggle(const QString& label) {
  const int i = current();
  // With no questions current() is 0, which is already out of range.
  if (i >= questions.size()) return false;
  QSet<QString> set = picks.value(i);
  if (questions[i].multi) {
    if (set.contains(label)) set.remove(label);
    else set.insert(label);
  } else {
    // Replaces the earlier pick; choosing the same label again keeps it chosen, unlike
    // multi-choice, where it is taken back.
    set = {label};
  }
  picks[i] = set;
  if (singleQuestion()) return true;
  if (!questions[i].multi && step < questions.size() - 1) step = i + 1;
  return false;
}

bool AgentQuestionFlow::advance() {
  if (!answered(current())) return false;
  if (step < questions.size() - 1) {
    step = current() + 1;
    return false;
  }
  // On the last question the earlier ones are checked again, because step and picks are open
  // fields and one may have been left or made empty.
  return allAnswered();
}

bool AgentQuestionFlow::answered(int index) const {
  return !picks.value(index).isEmpty() || !trimSpacesTabs(other.value(index)).isEmpty();
}

bool AgentQuestionFlow::allAnswered() const {
  // With no questions the loop does not run and the result is true.
  for (int i = 0; i < questions.size(); ++i)
    if (!answered(i)) return false;
  return true;
}

std::optional<QMap<QString, QString>> AgentQuestionFlow::answers() const {
  QMap<QString, QString> map;
  for (int i = 0; i < questions.size(); ++i) {
    QStringList parts;
    const QSet<QString> chosen = picks.value(i);
    // Goes through the options, not the set, because QSet has no order of its own. With options
    // Red, Green, Blue, picks Blue and Red and the typed text "teal", the answer is "Red, Blue,
    // teal". A picked label that is not among the options is dropped.
    for (const AgentQuestionOption& option : questions[i].options)
      if (chosen.contains(option.label)) parts.append(option.label);
    const QString typed = trimmedAll(other.value(i));
    if (!typed.isEmpty()) parts.append(typed);
    // Unanswered questions get no entry. The key is the question's text, so of two questions with
    // the same text the later answer stays.
    if (!parts.isEmpty()) map[questions[i].question] = parts.join(", ");
  }
  if (map.isEmpty()) return std::nullopt;
  return map;
}

// --- keys ---------------------------------------------------------------------

RequestKeyAction requestKeyAction(const RequestKey& key, const QString& tool) {
  const bool commandOnly = key.command && !key.shift && !key.option && !key.super;
  const bool question = tool == "AskUserQuestion", plan = tool == "ExitPlanMode";
  RequestKeyAction action;
  if (commandOnly && key.text == "y") {
    // The negative option stands for next or submit, not for a choice.
    if (question) action = {RequestKeyAction::questionKey, -1, false};
    else if (plan) action.kind = RequestKeyAction::approvePlan;
    else action = {RequestKeyAction::permissionKey, -1, true};
    return action;
  }
  if (commandOnly && key.text == "n") {
    if (question) action.kind = RequestKeyAction::skipQuestion;
    else if (plan) action.kind = RequestKeyAction::denyPlan;
    else action = {RequestKeyAction::permissionKey, -1, false};
    return action;
  }
  // From here on the keys concern questions only; plans and permissions answer to y and n alone.
  if (!question) return action;
  if (commandOnly) {
    if (key.returnKey) action = {RequestKeyAction::questionKey, -1, false};
    return action;
  }
  // Digits must come without modifiers and outside a text field, otherwise typing a number into an
  // answer would pick an option.
  if (!key.command && !key.shift && !key.option && !key.super && !key.textFocused) {
    bool number = false;
    const int n = key.text.toInt(&number, 10);
    // Keys count from 1 and options from 0: "3" gives option 2, while "0" and "12" do nothing. The
    // number of options is not known here, so the receiver has to check the index.
    if (number && n >= 1 && n <= 9) action = {RequestKeyAction::questionKey, n - 1, false};
  }
  return action;
}

}  // namespace zarp::native_island
