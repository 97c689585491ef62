/*
 * Judges a tool call from its text and, when a rule fires, builds the hook reply that puts it
 * before the user. dangerGuardReply unwraps the envelope and asks agentDanger, which hands shell
 * commands to commandDanger and file paths to fileDanger. A command loses its here-document
 * bodies, is cut into segments and goes segment by segment through commandRule; patterns over the
 * whole text follow, and the first hit ends the search. Nothing is run or looked up on disk, and
 * apart from constant tables no state outlives a call.
 */
#include "agents/requests/danger_guard.h"

#include <QSet>

#include "agents/requests/agent_requests.h"
#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "shared/language.h"
#include "zarp/calendar/text/regex.h"

namespace zarp::native_island {

namespace {

using zarp::calendar::Regex;

// Tool names are compared with their case, which is why both "Bash" and "bash" are listed.
const QStringList kShellTools{"Bash", "Shell", "run_shell_command", "exec_command", "shell", "local_shell", "bash"};
const QStringList kFileTools{"Write", "Edit", "MultiEdit", "NotebookEdit", "write_file", "replace", "edit"};
const QStringList kSensitiveFragments{"/.ssh/", "/.aws/", "/.gnupg/", "/.kube/config", "/etc/", "/library/keychains/"};
// Words that can stand in front of the real command; commandDanger peels them off before it looks
// at the name.
const QStringList kPrefixWords{"sudo", "command", "exec", "nohup", "time", "env", "export", "local"};
// Written in lower case because commandDanger lowers the words first: "$HOME" arrives as "$home".
// The same holds for "$tmpdir" below, and for "/library/keychains/", as fileDanger lowers its
// path. A new entry with a capital letter would not match.
const QStringList kRiskyTargets{"/", "~", "~/", "*", "/*", "~/*", ".", "..", "./*", "$home", "${home}"};
// Targets for which a recursive delete is reported even without force.
const QStringList kRootLikeTargets{"/", "~", "~/", "*", "/*"};
const QStringList kTemporaryPrefixes{"/tmp/", "/private/tmp/", "/var/folders/", "$tmpdir"};

const QSet<QString>& buildFolderNames() {
  // Built once, on first use. Names go in lowered because isBuildFolder lowers what it looks up;
  // otherwise "DerivedData" would not be found.
  static const QSet<QString> names = [] {
    QSet<QString> set;
    for (const char* name : {"node_modules",
                             "dist",
                             "build",
                             "target",
                             ".next",
                             ".nuxt",
                             ".turbo",
                             ".cache",
                             "coverage",
                             "test-results",
                             "playwright-report",
                             "blob-report",
                             "out",
                             ".parcel-cache",
                             "__pycache__",
                             ".pytest_cache",
                             ".venv",
                             "venv",
                             "DerivedData",
                             ".build",
                             "tmp",
                             ".tmp"})
      set.insert(QString(name).toLower());
    return set;
  }();
  return names;
}

bool isBuildFolder(const QString& name) { return buildFolderNames().contains(name.toLower()); }

const Regex* compiled(const char* pattern) { return compiledPattern(pattern); }

QString trimQuotes(const QString& text) {
  // Takes quote characters off each end without pairing them, so a word that shellWords cut out of
  // a quoted text, with a quote on one side only, is cleaned as well.
  qsizetype begin = 0, end = text.size();
  auto quote = [](QChar c) { return c == '"' || c == '\''; };
  while (begin < end && quote(text[begin])) ++begin;
  while (end > begin && quote(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString trimSpacesAndTabs(const QString& text) {
  qsizetype begin = 0, end = text.size();
  auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

bool identifierChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }
bool isIdentifier(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (!identifierChar(c)) return false;
  return true;
}

QString lastComponent(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

// "." and ".." resolved without the file system: "/tmp/../home" is "/home".
QString lexicallyResolved(const QString& path) {
  // A ".." removes the part before it. With nothing to remove it vanishes in an absolute path and
  // stays in a relative one: "/../etc" gives "/etc", "../a" stays "../a".
  const bool absolute = path.startsWith('/');
  QStringList kept;
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.isEmpty() && kept.last() != "..") kept.removeLast();
      else if (!absolute) kept.append(part);
      continue;
    }
    kept.append(part);
  }
  if (absolute) return "/" + kept.join('/');
  if (kept.isEmpty()) return ".";
  return kept.join('/') + (path.endsWith('/') && !kept.isEmpty() ? "/" : "");
}

bool riskyByRules(const QString& target) {
  if (kRiskyTargets.contains(target)) return true;
  // An absolute path of one or two parts is risky whatever its name: "/usr/build" has two and
  // stops here, while "/users/me/app/build" has four and is cleared as a build folder below. This
  // test therefore has to come before the name test.
  if (target.startsWith('/') && !target.startsWith("/tmp") && target.split('/', Qt::SkipEmptyParts).size() <= 2)
    return true;
  for (const QString& prefix : kTemporaryPrefixes)
    if (target.startsWith(prefix)) return false;
  // Trailing slashes go first, or the last component would be empty: "app/dist/" is judged as
  // "dist".
  QString name = target;
  while (name.endsWith('/') && name.size() > 1) name.chop(1);
  if (isBuildFolder(lastComponent(name))) return false;
  QString bare = target;
  bare.remove("./");
  if (isBuildFolder(bare)) return false;
  // Whatever no rule has cleared counts as risky, an ordinary "src" too. The caller weighs this
  // against the force flag.
  return true;
}

QString preview(const QString& text) { return singleLine(text, 80); }

AgentDanger verdict(const Localized& prefix, const QString& text, std::optional<QString> segment) {
  // The reason shows the start of the whole command, at most 80 characters of it; the part that
  // set off the rule travels separately as the segment.
  return {QString::fromStdString(localized(prefix)) + preview(text), std::move(segment)};
}

bool has(const QStringList& args, const char* word) { return args.contains(QString(word)); }

// The rule of one segment's command, when one fires.
std::optional<Localized> commandRule(const QString& name, const QStringList& args, const QString& segment,
                                     const QMap<QString, QString>& variables) {
  // The name and arguments arrive in lower case, so "-R" and "-r" look alike here; only the
  // segment still has the case the command was given in. The joined text serves rules that look
  // for several words in a row.
  const QString joined = args.join(' ');
  if (name == "rm") {
    bool recursive = false, force = false;
    QStringList targets;
    for (const QString& arg : args) {
      if (arg == "--recursive") recursive = true;
      else if (arg == "--force") force = true;
      else if (arg.startsWith("--")) continue;
      else if (arg.startsWith('-')) {
        // Short flags may be combined: "-rf" sets both, and "-Rf" does too once lowered.
        recursive = recursive || arg.contains('r');
        force = force || arg.contains('f');
      } else {
        // Variables assigned earlier in the same command are filled in: for "d=/; rm -rf $d" the
        // target judged is "/".
        targets.append(expandVariable(arg, variables));
      }
    }
    if (!recursive) return std::nullopt;
    bool risky = false, rootLike = false;
    for (const QString& target : targets) {
      risky = risky || riskyDeleteTarget(target);
      rootLike = rootLike || kRootLikeTargets.contains(trimQuotes(target));
    }
    // A risky target needs force or a root-like name: "rm -rf src" and "rm -r ~" fire, "rm -r src"
    // does not. With no target to judge, force and recursion together are enough.
    const bool fires = risky ? (force || rootLike) : (force && targets.isEmpty());
    if (fires) return Localized{"Recursive delete: ", "递归删除："};
    return std::nullopt;
  }
  if (name == "git") {
    qsizetype sub = -1;
    // The first argument that is not a flag is taken as the subcommand, so "git --no-pager push"
    // is judged as a push.
    for (qsizetype i = 0; i < args.size(); ++i)
      if (!args[i].startsWith('-')) {
        sub = i;
        break;
      }
    if (sub >= 0) {
      const QString subcommand = args[sub];
      // Finds an argument that starts with the character and has more after it. In a push, "+main"
      // forces that branch and ":old" deletes it on the remote, both without any flag.
      auto longWith = [&](QChar c) {
        for (const QString& arg : args)
          if (arg.size() > 1 && arg.startsWith(c)) return true;
        return false;
      };
      if (subcommand == "push") {
        if (has(args, "--force") || has(args, "-f") || longWith('+') || has(args, "--delete") || longWith(':'))
          return Localized{"Force push or remote branch delete: ", "强制推送或删除远端分支："};
      } else if (subcommand == "reset") {
        if (has(args, "--hard"))
          return Localized{"Discards local changes (reset --hard): ", "丢弃本地改动（reset --hard）："};
      } else if (subcommand == "clean") {
        // An "f" in any flag counts, so "-fd" and "--force" both fire.
        for (const QString& arg : args)
          if (arg.startsWith('-') && arg.contains('f'))
            return Localized{"Deletes untracked files (git clean): ", "删除未跟踪的文件（git clean）："};
      } else if (subcommand == "checkout") {
        if (has(args, ".") || (has(args, "--") && has(args, "*")))
          return Localized{"Discards working tree changes: ", "丢弃工作区改动："};
      } else if (subcommand == "restore") {
        // On its own, --staged restores the index and leaves the working tree alone, so it is not
        // reported.
        if ((has(args, ".") || has(args, "*")) && !has(args, "--staged"))
          return Localized{"Discards working tree changes: ", "丢弃工作区改动："};
      } else if (subcommand == "branch") {
        // Read from the segment, not from the lowered arguments, where the forcing "-D" could not
        // be told from the ordinary "-d".
        if (segment.split(' ').contains("-D")) return Localized{"Force deletes a branch: ", "强制删除分支："};
      } else if (subcommand == "stash") {
        if (has(args, "clear") || has(args, "drop")) return Localized{"Drops stashed changes: ", "丢弃暂存的改动："};
      } else if (subcommand == "filter-branch" || subcommand == "filter-repo") {
        return Localized{"Rewrites repository history: ", "改写仓库历史："};
      }
      return std::nullopt;
    }
  }
  const Localized erases{"Erases data or a disk: ", "会清空数据或磁盘："};
  if (name == "dropdb" || name == "mkfs" || name == "newfs_apfs") return erases;
  if (name == "diskutil" && joined.contains("erase")) return erases;
  if (name == "dd" && joined.contains("of=/dev/")) return Localized{"Writes to a disk device: ", "直接写磁盘设备："};
  if (name == "terraform" && !args.isEmpty() && args[0] == "destroy")
    return Localized{"Destroys cloud resources: ", "销毁云资源："};
  if (name == "kubectl" && !args.isEmpty() && args[0] == "delete")
    return Localized{"Deletes cluster resources: ", "删除集群资源："};
  // "prune" may stand anywhere, as in "system prune" or "image prune"; the two removals must come
  // directly after "docker".
  if (name == "docker" && (joined.contains("prune") || joined.startsWith("volume rm") || joined.startsWith("rm -f")))
    return Localized{"Removes Docker data: ", "清理 Docker 数据："};
  // "-r" is the lowered "-R", so "chmod -R 777 ." fires.
  if (name == "chmod" && joined.contains("-r") && joined.contains("777"))
    return Localized{"Recursively opens all permissions: ", "递归放开全部权限："};
  if (name == "shutdown" || name == "reboot" || name == "halt")
    return Localized{"Shuts down or restarts: ", "关机或重启："};
  const Localized reset{"Resets the database: ", "重置数据库："};
  if (name == "prisma" && (joined.contains("migrate reset") || joined.contains("db push --force-reset"))) return reset;
  // Not tied to a command name, because these tasks are started through different runners, such as
  // "rake db:drop" or "rails db:reset".
  if (joined.contains("db:drop") || joined.contains("db:reset")) return reset;
  return std::nullopt;
}

std::optional<QString> matchText(const char* pattern, const QString& subject) {
  const Regex* regex = compiled(pattern);
  if (!regex) return std::nullopt;
  // The range is applied to the same UTF-8 text that was searched; positions in the QString count
  // UTF-16 units and would differ after any character outside ASCII.
  const std::string utf8 = subject.toStdString();
  const auto match = regex->find(utf8);
  if (!match) return std::nullopt;
  return QString::fromStdString(std::string(match->whole.of(utf8)));
}

}  // namespace

QString stripHeredocs(const QString& command) {
  // The line that opens a here-document is kept, while its body and closing line are dropped. "cat
  // <<'EOF' > a", "rm -rf /", "EOF", "ls" leaves the first and last lines, so text meant for a
  // file is not judged as a command.
  QStringList kept;
  std::optional<QString> delimiter;
  for (const QString& line : command.split('\n')) {
    if (delimiter) {
      // Spaces and tabs around the closing word are ignored, which also covers the tab-indented
      // end that "<<-" permits.
      if (trimSpacesAndTabs(line) == *delimiter) delimiter.reset();
      continue;
    }
    kept.append(line);
    const qsizetype at = line.indexOf("<<");
    if (at < 0) continue;
    qsizetype i = at + 2;
    if (i < line.size() && line[i] == '<') continue;  // a here-string
    while (i < line.size() && (line[i] == '-' || line[i] == '~' || line[i] == ' ')) ++i;
    qsizetype end = i;
    while (end < line.size() && !line[end].isSpace() && !QString(";|&)").contains(line[end])) ++end;
    const QString word = trimQuotes(line.mid(i, end - i));
    if (!word.isEmpty() && !word.startsWith('<')) delimiter = word;
  }
  return kept.join('\n');
}

QStringList shellWords(const QString& text) {
  QStringList words;
  QString current;
  // Cuts at spaces and tabs only and leaves quotes in the words; callers that compare a word strip
  // them with trimQuotes.
  for (QChar c : text) {
    if (c == ' ' || c == '\t') {
      if (!current.isEmpty()) words.append(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) words.append(current);
  return words;
}

QString expandVariable(const QString& word, const QMap<QString, QString>& variables) {
  // Replaces a variable only at the start of the word: with dir set to "/tmp/x", "${dir}/y"
  // becomes "/tmp/x/y". The result has its outer quotes removed in every case.
  const QString trimmed = trimQuotes(word);
  if (!trimmed.startsWith('$')) return trimmed;
  QString name, rest;
  if (trimmed.size() > 1 && trimmed[1] == '{') {
    const qsizetype close = trimmed.indexOf('}', 2);
    if (close < 0) return trimmed;
    name = trimmed.mid(2, close - 2);
    rest = trimmed.mid(close + 1);
  } else {
    qsizetype end = 1;
    while (end < trimmed.size() && identifierChar(trimmed[end])) ++end;
    name = trimmed.mid(1, end - 1);
    rest = trimmed.mid(end);
  }
  const QString value = variables.value(name);
  // An unknown or empty variable leaves the word as written, so "$home" can still match the list
  // of risky targets.
  if (name.isEmpty() || value.isEmpty()) return trimmed;
  return value + rest;
}

bool riskyDeleteTarget(const QString& given) {
  // For "/tmp/../home/me" the plain rules stop at the "/tmp/" prefix and report nothing; resolved
  // to "/home/me", it has two parts and is risky.
  const QString target = trimQuotes(given);
  if (kRiskyTargets.contains(target)) return true;
  // "/tmp/../home/me" is no temporary folder: judged as what it names.
  return riskyByRules(target) || (target.contains("..") && riskyByRules(lexicallyResolved(target)));
}

std::optional<AgentDanger> commandDanger(const QString& command) {
  const QString text = stripHeredocs(command);
  QStringList segments;
  QString current;
  for (QChar c : text) {
    // Single characters are enough: "&&" and "||" merely leave an empty segment between their
    // halves, which the loop below skips.
    if (c == ';' || c == '&' || c == '|' || c == '\n') {
      segments.append(current);
      current.clear();
    } else {
      current += c;
    }
  }
  segments.append(current);
  // Lives outside the loop so that an assignment in one segment is known to the later ones.
  QMap<QString, QString> variables;
  for (const QString& raw : segments) {
    const QString segment = trimSpacesAndTabs(raw);
    if (segment.isEmpty()) continue;
    QStringList words = shellWords(segment.toLower());
    // Peels prefix words and assignments until the command itself comes first: "sudo env a=1 rm
    // -rf /" is judged as "rm". A segment of assignments alone leaves no words but still fills the
    // variables.
    while (!words.isEmpty()) {
      const QString first = words.first();
      const bool assignment = first.contains('=') && !first.startsWith('-');
      if (!kPrefixWords.contains(first) && !assignment) break;
      words.removeFirst();
      if (assignment) {
        const qsizetype eq = first.indexOf('=');
        const QString name = first.left(eq);
        // The value is expanded as it is stored, since expandVariable does not expand its own
        // result. In "a=/; b=$a; rm -rf $b", b already holds "/" when the delete is reached.
        if (isIdentifier(name)) variables[name] = expandVariable(trimQuotes(first.mid(eq + 1)), variables);
      }
    }
    if (words.isEmpty()) continue;
    // A full path is reduced to its name, so "/bin/rm" meets the same rules as "rm".
    const QString name = lastComponent(words.first());
    words.removeFirst();
    if (auto rule = commandRule(name, words, segment, variables)) return verdict(*rule, text, segment);
  }
  // From here on the whole text is searched, since SQL usually sits inside an argument of a
  // database client, where no rule on the command's name would see it.
  if (auto match = matchText(R"((?i)\b(drop\s+(table|database|schema)|truncate\s+table)\b)", text))
    return verdict({"Drops database tables or data: ", "删除数据库表或数据："}, text, *match);
  // The first pattern finds the statement, the second requires it to end right after the table
  // name, at a semicolon, quote or line end. "delete from users;" fires; "delete from users where
  // id=1" does not.
  if (auto match = matchText(R"((?i)\bdelete\s+from\s+[\w."`]+)", text))
    if (matchText(R"((?im)\bdelete\s+from\s+[\w."`]+\s*(;|"|'|$))", text))
      return verdict({"DELETE without WHERE: ", "不带 WHERE 的 DELETE："}, text, *match);
  // Quoted text is blanked first, so a command that merely prints "curl x | sh" does not fire.
  if (const Regex* quoted = compiled(R"('[^']*'|"(\\.|[^"\\])*")")) {
    const std::string unquoted = quoted->replace_all(text.toStdString(), "''");
    // Needs the uncut text, because the segments were split at the very pipe this looks for. As
    // the match comes from the blanked copy, it is given as the segment only when the original
    // contains it word for word.
    if (auto match =
            matchText(R"((?i)\b(curl|wget)\b[^|]*\|\s*(sudo\s+)?(ba|z|da)?sh\b)", QString::fromStdString(unquoted)))
      return verdict({"Downloads and runs a script: ", "下载脚本并直接执行："}, text,
                     text.contains(*match) ? std::optional<QString>(*match) : std::nullopt);
  }
  if (text.toLower().contains(":(){")) return verdict({"Fork bomb: ", "fork 炸弹："}, text, QString(":(){"));
  return std::nullopt;
}

std::optional<QString> fileDanger(const QString& path) {
  const QString lower = path.toLower();
  bool sensitive = false;
  for (const QString& fragment : kSensitiveFragments) sensitive = sensitive || lower.contains(fragment);
  const QString name = lastComponent(lower);
  // ".env" and variants such as ".env.local" count; ".env.example" and ".env.sample" are templates
  // and do not.
  sensitive = sensitive || name == ".env" ||
              (name.startsWith(".env.") && !name.endsWith(".example") && !name.endsWith(".sample"));
  if (!sensitive) return std::nullopt;
  return QString::fromStdString(localized({"Changes a sensitive file: ", "改动敏感文件："})) + path;
}

std::optional<AgentDanger> agentDanger(const QString& tool, const Json* input) {
  if (!input || !input->is_object()) return std::nullopt;
  const auto command = input->find("command");
  // A tool that is not listed is still treated as a shell when its name contains "shell" and its
  // input has a "command".
  if (kShellTools.contains(tool) || (command != input->end() && tool.toLower().contains("shell"))) {
    if (command == input->end()) return std::nullopt;
    if (command->is_string()) return commandDanger(QString::fromStdString(command->get<std::string>()));
    // A list of arguments is judged as one line joined with spaces; a single part that is not text
    // means no verdict at all.
    if (command->is_array()) {
      QStringList parts;
      for (const Json& part : *command) {
        if (!part.is_string()) return std::nullopt;
        parts.append(QString::fromStdString(part.get<std::string>()));
      }
      return commandDanger(parts.join(' '));
    }
    return std::nullopt;
  }
  if (kFileTools.contains(tool)) {
    // The first of these keys that is present decides alone: the others are not read, even when
    // its value is not text or its path is harmless.
    for (const char* key : {"file_path", "path", "notebook_path"}) {
      const auto found = input->find(key);
      if (found == input->end()) continue;
      if (!found->is_string()) return std::nullopt;
      if (auto reason = fileDanger(QString::fromStdString(found->get<std::string>())))
        return AgentDanger{*reason, std::nullopt};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<QString> dangerReason(const QString& tool, const Json* input) {
  if (auto danger = agentDanger(tool, input)) return danger->reason;
  return std::nullopt;
}

std::optional<std::string> dangerGuardReply(const Json& envelope, bool guardOn) {
  // An empty result means there is nothing to send, whether the guard is off, the event is another
  // one or no rule fired.
  if (!guardOn || !envelope.is_object()) return std::nullopt;
  if (jsonText(envelope, "source").value_or("claude") != "claude") return std::nullopt;
  const auto payload = envelope.find("payload");
  if (payload == envelope.end() || !payload->is_object()) return std::nullopt;
  if (jsonText(*payload, "hook_event_name") != QString("PreToolUse")) return std::nullopt;
  const std::optional<QString> tool = jsonText(*payload, "tool_name");
  if (!tool) return std::nullopt;
  const auto input = payload->find("tool_input");
  const std::optional<AgentDanger> danger =
      agentDanger(*tool, input != payload->end() && input->is_object() ? &*input : nullptr);
  if (!danger) return std::nullopt;
  // The decision is "ask", not a refusal: the user sees the reason and can still let the call run.
  return hookReplyText(Json{
      {"hookSpecificOutput", Json{{"hookEventName", "PreToolUse"},
                                  {"permissionDecision", "ask"},
                                  {"permissionDecisionReason", ("Zarp Island: " + danger->reason).toStdString()}}}});
}

}  // namespace zarp::native_island
