// What the request cards show and decide (English island): the diff
// preview's edge cases, the command block's lines and mark, the permission
// card's titles, rules and edited commands, the question flow, and the keys
// that answer the oldest request.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "agents/requests/request_cards.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

// Counts from zero, so numbered(500, "o") runs from "o0" to "o499" and the line at index 399 reads
// "o399". The cap check below relies on that.
QStringList numbered(int count, const QString& prefix) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines.append(prefix + QString::number(i));
  return lines;
}

// Flattens a diff into one string, so a single comparison covers order, signs and texts. The bar
// after each line keeps neighbours apart and makes an empty line show up as a bare "+|" or "-|".
QString signs(const QList<AgentDiffLine>& lines) {
  QString out;
  for (const AgentDiffLine& line : lines) out += line.sign + line.text + "|";
  return out;
}

TEST(DiffPreview, EdgeCases) {
  EXPECT_EQ(splitLines(""), QStringList());
  // A newline ends a line rather than parting two, so "a\nb\n" is two lines and a lone newline is
  // one empty line. Blank lines in the middle are kept.
  EXPECT_EQ(splitLines("a\nb\n"), (QStringList{"a", "b"}));
  EXPECT_EQ(splitLines("a\n\nb"), (QStringList{"a", "", "b"}));
  EXPECT_EQ(splitLines("\n"), QStringList{""});

  struct Case {
    const char* what;
    QString tool;
    Json input;
    // A negative added count marks a row that expects no preview at all; its other expectations
    // are then not looked at.
    int added, removed;
    QString lines;  // signs and texts
    QString file;
  };
  // Unchanged lines are left out of the expected text. In the tie row, a,b becomes b,a and either
  // line could be the shared one: keeping b gives "-a|+a|", keeping a would give "+b|-b|". Tool
  // names match by case, so "edit" has no preview. In a patch the "---" and "+++" header lines are
  // not counted as changes, and the base names of its files are joined with a comma.
  const std::vector<Case> cases{
      {"third line changed",
       "Edit",
       {{"file_path", "/w/a.txt"}, {"old_string", "a\nb\nc\nd"}, {"new_string", "a\nb\nC\nd"}},
       1,
       1,
       "-c|+C|",
       "a.txt"},
      {"middle line deleted", "Edit", {{"old_string", "a\nb\nc"}, {"new_string", "a\nc"}}, 0, 1, "-b|", ""},
      {"ties remove first",
       "replace",
       {{"path", "x/y.rs"}, {"old_string", "a\nb"}, {"new_string", "b\na"}},
       1,
       1,
       "-a|+a|",
       "y.rs"},
      {"pure addition", "Edit", {{"old_string", ""}, {"new_string", "x\ny"}}, 2, 0, "+x|+y|", ""},
      {"multi edit sums",
       "MultiEdit",
       {{"edits",
         Json::array({{{"old_string", "a"}, {"new_string", "b"}}, {{"old_string", ""}, {"new_string", "c"}}})}},
       2,
       1,
       "-a|+b|+c|",
       ""},
      {"case of the tool name", "edit", {{"old_string", "a"}, {"new_string", "b"}}, -1, -1, "", ""},
      {"patch",
       "apply_patch",
       {{"command",
         "*** Begin Patch\n*** Update File: src/main.rs\n@@ fn main\n-old\n+new\n+more\n*** Add File: b/lib.rs\n--- "
         "a\n+++ "
         "b\n*** End Patch"}},
       2,
       1,
       "-old|+new|+more|",
       "main.rs, lib.rs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<AgentDiffPreview> preview = diffPreview(c.tool, c.input);
    // Has to come before the fields are read, since the optional is empty for such a row.
    if (c.added < 0) {
      EXPECT_EQ(preview, std::nullopt);
      continue;
    }
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->added, c.added);
    EXPECT_EQ(preview->removed, c.removed);
    EXPECT_EQ(signs(preview->lines), c.lines);
    EXPECT_EQ(preview->file, c.file);
  }

  // 500 × 400 middle lines: not aligned; the cap keeps 400 removed lines.
  const LineDiff big = lineDiff(numbered(500, "o"), numbered(400, "n"));
  // The counts cover the whole change, all 500 and 400 lines, even though the preview below keeps
  // only 400 lines to show.
  EXPECT_EQ(big.added, 400);
  EXPECT_EQ(big.removed, 500);
  const std::optional<AgentDiffPreview> capped =
      diffPreview("Edit", {{"old_string", numbered(500, "o").join('\n').toStdString()},
                           {"new_string", numbered(400, "n").join('\n').toStdString()}});
  ASSERT_EQ(capped->lines.size(), 400);
  // Removed lines come before added ones here, so the cap is used up by o0 to o399. The last 100
  // removed lines and all the added ones are counted but not listed.
  EXPECT_EQ(capped->lines.last(), (AgentDiffLine{"o399", '-'}));
  // Exactly 400 × 400 is still aligned: the shared lines vanish.
  QStringList oldLines = numbered(400, "x"), newLines = numbered(400, "x");
  // The first and last lines differ on both sides, so no common start or end can be set aside and
  // the part to align is the full 400 by 400. Only x1 to x398 are shared, which leaves two removed
  // and two added lines.
  oldLines[0] = "a";
  newLines[0] = "b";
  oldLines[399] = "c";
  newLines[399] = "d";
  const LineDiff aligned = lineDiff(oldLines, newLines);
  EXPECT_EQ(aligned.added, 2);
  EXPECT_EQ(aligned.removed, 2);
  EXPECT_EQ(signs(aligned.lines), "-a|+b|-c|+d|");
}

TEST(DiffPreview, WritesCompareWithTheFileOnDisk) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("notes.md");
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("one\ntwo\n");
  // QFile buffers its writes, so the text must be flushed by closing before the preview reads the
  // same path.
  file.close();
  auto write = [](const QString& path, const QString& content) {
    return diffPreview("Write", {{"file_path", path.toStdString()}, {"content", content.toStdString()}});
  };
  const std::optional<AgentDiffPreview> changed = write(existing, "one\n2\n");
  // The first line is the same on disk and in the new content, so only the second shows. Without
  // the comparison both new lines would be listed as added.
  EXPECT_EQ(signs(changed->lines), "-two|+2|");
  const std::optional<AgentDiffPreview> fresh = write(dir.filePath("missing.txt"), numbered(1000, "l").join('\n'));
  EXPECT_EQ(fresh->added, 1000);
  EXPECT_EQ(fresh->removed, 0);
  EXPECT_EQ(fresh->lines.size(), 400);
  // Too large, or not UTF-8: a new file.
  QFile large(dir.filePath("large.txt"));
  ASSERT_TRUE(large.open(QIODevice::WriteOnly));
  // The content is one long line. Had it been compared with "b", that line would count as one
  // removed, so a count of 0 shows the old content was left out.
  large.write(QByteArray(512000, 'a'));
  large.close();
  EXPECT_EQ(write(dir.filePath("large.txt"), "b")->removed, 0);
  QFile binary(dir.filePath("bin"));
  ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
  // The bytes FF and FE can't occur in valid UTF-8, so this file can't be read as text.
  binary.write("\xff\xfe\n");
  binary.close();
  EXPECT_EQ(signs(write(dir.filePath("bin"), "x")->lines), "+x|");
}

TEST(CommandBlock, LinesMarksAndToggles) {
  EXPECT_EQ(nonBlankLines("a\n\n  \nb\n\t\nc"), (QStringList{"a", "b", "c"}));
  // The marked text occurs twice, and the first occurrence is the one marked: nothing stands
  // before it, and the second stays in the plain text after it.
  const std::optional<MarkedText> marked = markedText("rm -rf x && rm -rf x", QString("rm -rf x"));
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->before, "");
  EXPECT_EQ(marked->after, " && rm -rf x");
  EXPECT_EQ(markedText("ls", QString("rm")), std::nullopt);
  EXPECT_EQ(markedText("ls", QString()), std::nullopt);
  // The last argument picks what the reader is told to click, the line itself or the logo. Once
  // expanded, the text drops the count.
  EXPECT_EQ(moreLinesText(9, false, true), "9 more lines. Click to expand");
  EXPECT_EQ(moreLinesText(9, false, false), "9 more lines. Click the logo to expand");
  EXPECT_EQ(moreLinesText(1, false, true), "1 more line. Click to expand");
  EXPECT_EQ(moreLinesText(3, true, false), "Collapse");
}

// Builds a held Bash request with a command and a description, both needed later: the description
// is the card's note and must survive an edit of the command. Suggestions are copied one by one
// from the JSON array, and by default there are none.
AgentPendingRequest bashRequest(const char* source, Json suggestions = Json::array()) {
  AgentPendingRequest request;
  request.id = "R1";
  request.sessionId = "s";
  request.source = source;
  request.tool = "Bash";
  request.input = {{"command", "npm test"}, {"description", "Run the tests"}};
  for (const Json& s : suggestions) request.suggestions.push_back(s);
  return request;
}

TEST(PermissionCard, TitlesRulesAndEditedCommands) {
  const Json rules = Json::array({{{"type", "addRules"},
                                   {"rules", Json::array({{{"toolName", "Bash"}, {"ruleContent", "npm test"}}})},
                                   {"destination", "localSettings"}},
                                  {{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}});
  const AgentPendingRequest claude = bashRequest("claude", rules);
  PermissionCardLook look = permissionCardLook(claude, {});
  EXPECT_EQ(look.denyTitle, "Deny");
  EXPECT_EQ(look.allowTitle, "Allow once");
  EXPECT_EQ(look.rememberTitle, "Always allow");
  // Two suggestions were passed, a rule and a mode change, and the button offers the rule. The tip
  // names the tool with its rule content, then where the rule will be kept.
  EXPECT_EQ(look.rememberTip, "Allow Bash(npm test) from now on (this project (local))");
  EXPECT_TRUE(look.canEditCommand);
  EXPECT_EQ(look.note, QString("Run the tests"));
  EXPECT_EQ(look.label, "Bash");

  // The request differs from the one above only in its source, so the source alone takes away the
  // editing and the lasting choice.
  const PermissionCardLook codex = permissionCardLook(bashRequest("codex", rules), {});
  EXPECT_FALSE(codex.canEditCommand);
  EXPECT_FALSE(codex.suggestion);
  EXPECT_EQ(codex.allowTitle, "Allow");

  // An edit into a dangerous command: red, no remember, "Allow edited".
  PermissionCardState state{PermissionCardMode::edit, {}, "rm -rf src", false};
  // The request's own command is the harmless "npm test", so the danger here is judged from the
  // draft in the state.
  look = permissionCardLook(claude, state);
  ASSERT_TRUE(look.danger);
  EXPECT_EQ(look.label, "Bash · Recursive delete");
  EXPECT_FALSE(look.suggestion);
  EXPECT_EQ(look.allowTitle, "Allow edited");
  AllowChoice choice = permissionAllowChoice(claude, state);
  ASSERT_TRUE(choice.send);
  EXPECT_EQ((*choice.updatedInput)["command"], "rm -rf src");
  // An edit replaces the command within the original input, so the other fields are still sent
  // along.
  EXPECT_EQ((*choice.updatedInput)["description"], "Run the tests");
  // The draft back to the command: not edited, nothing updated.
  state.draft = "npm test";
  // The state is still in edit mode, so it is the comparison of the two texts that decides, not
  // the mode.
  EXPECT_FALSE(permissionAllowChoice(claude, state).updatedInput);
  // A cleared draft sends nothing.
  state.draft = "  \n ";
  EXPECT_FALSE(permissionCardLook(claude, state).allowEnabled);
  // The choice refuses by itself as well as the button being disabled, so a caller that doesn't go
  // through the button has nothing to send either.
  EXPECT_FALSE(permissionAllowChoice(claude, state).send);

  PermissionCardState reason{PermissionCardMode::reason, "  use pnpm \n", {}, false};
  EXPECT_EQ(permissionCardLook(claude, reason).denyTitle, "Deny and send");
  EXPECT_EQ(permissionDenyMessage(reason), "use pnpm");
  reason.reason = " ";
  // A reason of blanks alone counts as none, and the standard sentence takes its place, so the
  // denial still carries a message.
  EXPECT_EQ(permissionDenyMessage(reason), "The user declined this in Zarp Island.");

  EXPECT_EQ(suggestionTitle(rules[1]), "Allow all edits");
  EXPECT_EQ(suggestionDescription(rules[1]), "Switch to acceptEdits mode");
  // A rule without content covers the whole tool, so the name stands alone, without brackets.
  EXPECT_EQ(suggestionDescription({{"rules", Json::array({{{"toolName", "Bash"}}})}, {"destination", "userSettings"}}),
            "Allow Bash from now on (all projects)");
  // The head ends at the first colon, full-width or ASCII, which drops the path and leaves text
  // short enough for a label.
  EXPECT_EQ(dangerHead("改动敏感文件：/x"), "改动敏感文件");
  EXPECT_EQ(dangerHead("Changes a sensitive file: /x"), "Changes a sensitive file");

  // A sensitive write: the label's head, and a diff of 9 lines expands.
  AgentPendingRequest write;
  write.source = "claude";
  write.tool = "Write";
  write.input = {{"file_path", "/w/.env.local"}, {"content", numbered(9, "k=").join('\n').toStdString()}};
  look = permissionCardLook(write, {});
  EXPECT_EQ(look.label, "Write · Changes a sensitive file");
  EXPECT_TRUE(look.canExpand);
  // Eight lines still fit and nine do not, so these two contents pin both sides of the folding
  // limit.
  write.input["content"] = numbered(8, "k=").join('\n').toStdString();
  EXPECT_FALSE(permissionCardLook(write, {}).canExpand);
}

// Makes a question whose options have labels but no descriptions; it is single-choice unless told
// otherwise.
AgentQuestion question(const char* text, QStringList labels, bool multi = false) {
  AgentQuestion q;
  q.question = text;
  for (const QString& label : labels) q.options.append({label, {}});
  q.multi = multi;
  return q;
}

TEST(QuestionFlow, PicksStepsAndAnswers) {
  AgentQuestionFlow single;
  single.questions = {question("Which?", {"A", "B"})};
  // toggle() returns true when the pick completes the flow and the answers can be submitted. With
  // one single-choice question, the first pick is enough.
  EXPECT_TRUE(single.toggle("B"));
  EXPECT_EQ(*single.answers(), (QMap<QString, QString>{{"Which?", "B"}}));

  AgentQuestionFlow multi;
  multi.questions = {question("Colours?", {"Red", "Green", "Blue"}, true)};
  EXPECT_FALSE(multi.advance());
  EXPECT_FALSE(multi.toggle("Blue"));
  EXPECT_FALSE(multi.toggle("Red"));
  EXPECT_FALSE(multi.toggle("Green"));
  // The second pick of Green takes it back. In a multiple choice no pick submits by itself,
  // because more may follow.
  EXPECT_FALSE(multi.toggle("Green"));
  multi.other[0] = " teal ";
  // Picks are joined in the order of the options, not of the clicks: Blue was picked before Red
  // but follows it. The typed text comes last, trimmed.
  EXPECT_EQ(*multi.answers(), (QMap<QString, QString>{{"Colours?", "Red, Blue, teal"}}));
  AgentQuestionFlow blank;
  blank.questions = {question("Colours?", {"Red"}, true)};
  blank.other[0] = "   ";
  EXPECT_FALSE(blank.answered(0));
  EXPECT_EQ(blank.answers(), std::nullopt);

  // Two questions: the second's choice does not submit while the first is open.
  AgentQuestionFlow two;
  two.questions = {question("One?", {"a", "b"}), question("Two?", {"c", "d"})};
  two.step = 1;
  EXPECT_FALSE(two.toggle("c"));
  EXPECT_FALSE(two.advance());
  two.step = 0;
  // Both questions are answered after this pick, yet it returns false: it moves on to the second
  // question, and advance() there does the submitting.
  EXPECT_FALSE(two.toggle("a"));
  EXPECT_EQ(two.current(), 1);
  EXPECT_TRUE(two.advance());

  AgentQuestionFlow none;
  // With no questions there is nothing to pick from, and the flow must not report itself as
  // complete.
  EXPECT_FALSE(none.toggle("x"));
  EXPECT_EQ(none.answers(), std::nullopt);
}

TEST(RequestKeys, TheOldestRequestsKeys) {
  struct Case {
    RequestKey key;
    const char* tool;
    RequestKeyAction::Kind kind;
    // The defaults are real expectations only for the kinds that use them; the loop below compares
    // option and allow just for those kinds.
    int option = -1;
    bool allow = false;
  };
  // The flags are positional: the first is Control and the second Shift. Reordering the fields of
  // RequestKey would change these keys without a compile error.
  RequestKey ctrlY{true, false, false, false, "y"}, ctrlN{true, false, false, false, "n"};
  RequestKey ctrlShiftY{true, true, false, false, "y"}, ctrlReturn{true, false, false, false, "\r", true};
  RequestKey three{false, false, false, false, "3"}, zero{false, false, false, false, "0"};
  RequestKey typed = three;
  // The same digit typed into a text field must stay text; otherwise writing a 3 in an answer
  // would pick the third option.
  typed.textFocused = true;
  // Digits count from one and options from zero, so "3" picks option 2. "0" would come out as -1,
  // the value used when a key names no option, so it must do nothing. Adding Shift to Control-Y
  // turns it off, and Control-Return acts on a question but not on a plan.
  const std::vector<Case> cases{
      {ctrlY, "AskUserQuestion", RequestKeyAction::questionKey, -1},
      {ctrlY, "ExitPlanMode", RequestKeyAction::approvePlan},
      {ctrlY, "Bash", RequestKeyAction::permissionKey, -1, true},
      {ctrlN, "AskUserQuestion", RequestKeyAction::skipQuestion},
      {ctrlN, "ExitPlanMode", RequestKeyAction::denyPlan},
      {ctrlN, "Bash", RequestKeyAction::permissionKey, -1, false},
      {ctrlShiftY, "Bash", RequestKeyAction::none},
      {ctrlReturn, "AskUserQuestion", RequestKeyAction::questionKey, -1},
      {ctrlReturn, "ExitPlanMode", RequestKeyAction::none},
      {three, "AskUserQuestion", RequestKeyAction::questionKey, 2},
      {three, "Bash", RequestKeyAction::none},
      {zero, "AskUserQuestion", RequestKeyAction::none},
      {typed, "AskUserQuestion", RequestKeyAction::none},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const RequestKeyAction action = requestKeyAction(cases[i].key, cases[i].tool);
    EXPECT_EQ(action.kind, cases[i].kind);
    if (action.kind == RequestKeyAction::questionKey) {
      EXPECT_EQ(action.option, cases[i].option);
    }
    if (action.kind == RequestKeyAction::permissionKey) {
      EXPECT_EQ(action.allow, cases[i].allow);
    }
  }
}

}  // namespace
}  // namespace zarp::native_island
