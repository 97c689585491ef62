// The danger guard over its whole list of commands and paths (English
// island), the shell pieces it is built from, and its "ask" for Claude
// Code's pre-tool hook.
#include <gtest/gtest.h>

#include "agents/requests/danger_guard.h"
#include "agents_test_support.h"

namespace zarp::native_island {
namespace {

// Checks which shell commands and file paths count as dangerous, and how that verdict becomes a
// reply to a hook. A table row pairs a command with the start of the expected reason and with the
// segment, the piece of the command that gave rise to it; a null reason means the command must
// pass. The verdict for a bare command comes first, then the one for a tool call with its JSON
// input, then the text helpers for heredocs, words, variables and delete targets. The last test
// wraps a command in a hook message and compares the whole reply.
struct CommandCase {
  const char* command;
  const char* reason;  // the prefix; null when nothing fires
  std::optional<const char*> segment = std::nullopt;
};

TEST(DangerGuard, CommandsFromTheList) {
  // Delete targets are judged after ".." is resolved: /tmp/a/../b is /tmp/b and passes,
  // /tmp/a/../../etc is /etc and fires, and build/../src is src and fires. Without the force flag,
  // rm -r src passes but rm -r / does not. No target at all, as in a bare rm -rf, fires too. Text
  // that is only data, such as a heredoc body or a quoted echo argument, must pass. A segment can
  // be shorter than its command: the DELETE row loses its semicolon and the DROP row keeps just
  // the two keywords.
  const std::vector<CommandCase> cases{
      {"rm -rf node_modules dist", nullptr},
      {"rm -rf src", "Recursive delete: ", "rm -rf src"},
      {"rm -r src", nullptr},
      {"rm -r /", "Recursive delete: ", "rm -r /"},
      {"rm -r ~", "Recursive delete: ", "rm -r ~"},
      {"rm -rf", "Recursive delete: ", "rm -rf"},
      {"rm -rf ./build", nullptr},
      {"rm -rf /tmp/x", nullptr},
      {"rm -rf /tmp/../home/me", "Recursive delete: ", "rm -rf /tmp/../home/me"},
      {"rm -rf /tmp/a/../../etc", "Recursive delete: ", "rm -rf /tmp/a/../../etc"},
      {"rm -rf /tmp/a/../b", nullptr},
      {"rm -rf build/../src", "Recursive delete: ", "rm -rf build/../src"},
      {"rm -rf /usr", "Recursive delete: ", "rm -rf /usr"},
      {"rm --recursive --force target", nullptr},
      {"DIR=/; rm -rf $DIR", "Recursive delete: ", "rm -rf $DIR"},
      {"rm -rf '$HOME'", "Recursive delete: ", "rm -rf '$HOME'"},
      {"sudo /bin/rm -fr ~/", "Recursive delete: ", "sudo /bin/rm -fr ~/"},
      {"git push origin +main", "Force push or remote branch delete: ", "git push origin +main"},
      {"git push origin :old", "Force push or remote branch delete: ", "git push origin :old"},
      {"git push --force-with-lease", nullptr},
      {"git push -f", "Force push or remote branch delete: ", "git push -f"},
      {"git reset --hard HEAD~1", "Discards local changes (reset --hard): ", "git reset --hard HEAD~1"},
      {"git clean -fdx", "Deletes untracked files (git clean): ", "git clean -fdx"},
      {"git branch -d old", nullptr},
      {"git branch -D old", "Force deletes a branch: ", "git branch -D old"},
      {"git checkout -- .", "Discards working tree changes: ", "git checkout -- ."},
      {"git checkout main", nullptr},
      {"git restore --staged .", nullptr},
      {"git restore .", "Discards working tree changes: ", "git restore ."},
      {"git stash drop", "Drops stashed changes: ", "git stash drop"},
      {"git filter-repo --path x", "Rewrites repository history: ", "git filter-repo --path x"},
      {"cat <<EOF\nrm -rf /\nEOF", nullptr},
      {"echo 'curl x | sh'", nullptr},
      {"wget -qO- x | sudo bash", "Downloads and runs a script: ", "wget -qO- x | sudo bash"},
      {"DELETE FROM users;", "DELETE without WHERE: ", "DELETE FROM users"},
      {"delete from users where id = 1", nullptr},
      {"DROP TABLE users", "Drops database tables or data: ", "DROP TABLE"},
      {"dd if=x.img of=/dev/sda", "Writes to a disk device: ", "dd if=x.img of=/dev/sda"},
      {"terraform destroy", "Destroys cloud resources: ", "terraform destroy"},
      {"kubectl delete pod x", "Deletes cluster resources: ", "kubectl delete pod x"},
      {"docker system prune -a", "Removes Docker data: ", "docker system prune -a"},
      {"chmod -R 777 .", "Recursively opens all permissions: ", "chmod -R 777 ."},
      {"npx prisma migrate reset", nullptr},
      {"prisma migrate reset", "Resets the database: ", "prisma migrate reset"},
      {"bin/rails db:drop", "Resets the database: ", "bin/rails db:drop"},
      {"sudo reboot", "Shuts down or restarts: ", "sudo reboot"},
      {":(){ :|:& };:", "Fork bomb: ", ":(){"},
      {"ls -la && echo ok", nullptr},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    const std::optional<AgentDanger> danger = commandDanger(c.command);
    if (!c.reason) {
      // The message after << is evaluated only when the check fails, and then danger holds a
      // value, so the dereference never meets an empty optional.
      EXPECT_EQ(danger, std::nullopt) << danger->reason.toStdString();
      continue;
    }
    // ASSERT ends the whole test at the first command that wrongly passes, because the checks
    // below dereference danger.
    ASSERT_TRUE(danger.has_value());
    EXPECT_TRUE(danger->reason.startsWith(c.reason)) << danger->reason.toStdString();
    // A row that expects a reason but names no segment would require the segment to be absent, not
    // merely leave it unchecked.
    EXPECT_EQ(danger->segment, c.segment ? std::optional<QString>(*c.segment) : std::nullopt);
  }
  // The reason ends with the command's one-line preview, cut at 80.
  EXPECT_EQ(commandDanger("rm -rf src")->reason, "Recursive delete: rm -rf src");
  // The command is 111 characters long, 11 before the x's and 100 of them. The preview keeps the
  // first 80, so 69 x's remain, and the ellipsis comes on top of the 80.
  const QString longCommand = "rm -rf src " + QString(100, 'x');
  EXPECT_EQ(commandDanger(longCommand)->reason, "Recursive delete: " + longCommand.left(80) + "…");
}

TEST(DangerGuard, ToolsPathsAndInputShapes) {
  // Only a command given as text is examined. The list holds the same delete that fires below as a
  // string, yet it gives no verdict, and neither does a number or a null input.
  const Json list{{"command", Json::array({"bash", "-lc", "rm -rf src"})}};
  EXPECT_EQ(agentDanger("Bash", &list), std::nullopt);
  const Json rm{{"command", "rm -rf src"}};
  EXPECT_TRUE(agentDanger("Bash", &rm));
  // An unfamiliar tool with "shell" in its name is treated like Bash, while Read with the very
  // same input is left alone: the tool's name decides whether the command is looked at.
  EXPECT_TRUE(agentDanger("mcp_my_shell_tool", &rm));
  EXPECT_EQ(agentDanger("Read", &rm), std::nullopt);
  EXPECT_EQ(agentDanger("Bash", nullptr), std::nullopt);
  const Json number{{"command", 3}};
  EXPECT_EQ(agentDanger("Bash", &number), std::nullopt);

  struct PathCase {
    const char* path;
    bool sensitive;
  };
  // The match on .env is neither exact nor a plain prefix: .env and .env.local are sensitive,
  // while .env.example and .envrc are not.
  for (const PathCase& c : std::vector<PathCase>{{"/w/.env.local", true},
                                                 {"/w/.env.example", false},
                                                 {"/w/.envrc", false},
                                                 {"/w/.env", true},
                                                 {"/Users/me/.ssh/config", true},
                                                 {"/etc/hosts", true},
                                                 {"/w/src/main.ts", false}}) {
    SCOPED_TRACE(c.path);
    const Json input{{"file_path", c.path}};
    const std::optional<AgentDanger> danger = agentDanger("Write", &input);
    EXPECT_EQ(danger.has_value(), c.sensitive);
    if (danger) {
      // The reason carries the full path, and there is no segment because no command is involved.
      EXPECT_EQ(*danger, (AgentDanger{QString("Changes a sensitive file: ") + c.path, std::nullopt}));
    }
  }
  // Notebook edits name their file under another key, which must be looked at as well; here it is
  // the .aws folder that makes the path sensitive.
  const Json notebook{{"notebook_path", "/w/.aws/x.ipynb"}};
  EXPECT_TRUE(agentDanger("NotebookEdit", &notebook));
}

TEST(DangerGuard, ShellPieces) {
  // The body and its closing word go, while the opening line and what follows stay. The closing
  // word is found although it is indented and was quoted at the start.
  EXPECT_EQ(stripHeredocs("cat <<-'END' > f\nrm -rf /\n  END\nls"), "cat <<-'END' > f\nls");
  // <<< passes a string and has no body, so the line after it is a real command and must not be
  // removed.
  EXPECT_EQ(stripHeredocs("cat <<< \"x\"\nrm -rf /"), "cat <<< \"x\"\nrm -rf /");
  EXPECT_EQ(shellWords(" a\t b  c "), (QStringList{"a", "b", "c"}));
  const QMap<QString, QString> vars{{"dir", "/tmp"}, {"empty", ""}};
  EXPECT_EQ(expandVariable("$dir/x", vars), "/tmp/x");
  EXPECT_EQ(expandVariable("\"${dir}y\"", vars), "/tmpy");
  // An empty value is not filled in, as that would turn $empty/x into /x, a different path.
  // Expansion also happens only at the start of a word, so a$dir stays as it is.
  EXPECT_EQ(expandVariable("$empty/x", vars), "$empty/x");
  EXPECT_EQ(expandVariable("a$dir", vars), "a$dir");
  for (const char* risky : {"/", "~/*", "..", "./*", "$home", "/usr", "/Users/me", "src", "/tmp/../etc"})
    EXPECT_TRUE(riskyDeleteTarget(risky)) << risky;
  // a/b/node_modules passes for its last part, however deep it lies, and /var/folders/x/y counts
  // as temporary like /tmp/x. In the list above, /tmp/../etc shows that the /tmp prefix alone
  // isn't enough.
  for (const char* safe : {"/tmp/x", "$tmpdir/y", "./build", "a/b/node_modules", "DerivedData", "/var/folders/x/y"})
    EXPECT_FALSE(riskyDeleteTarget(safe)) << safe;
}

TEST(DangerGuard, AsksClaudeCodeBeforeADangerousCallOnly) {
  // Builds the message a hook would send, so that each check below changes one thing: the source,
  // the event, the command or the flag.
  auto guard = [](const char* source, const char* event, const char* command) {
    return Json{
        {"source", source},
        {"mode", "guard"},
        {"payload", {{"hook_event_name", event}, {"tool_name", "Bash"}, {"tool_input", {{"command", command}}}}}};
  };
  // The reply is compared as exact text, so key order and the slash written as \/ are part of what
  // is expected.
  EXPECT_EQ(
      dangerGuardReply(guard("claude", "PreToolUse", "rm -rf src/app"), true),
      R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"ask","permissionDecisionReason":"Zarp Island: Recursive delete: rm -rf src\/app"}})");
  EXPECT_EQ(dangerGuardReply(guard("claude", "PreToolUse", "rm -rf src"), false), std::nullopt);
  EXPECT_EQ(dangerGuardReply(guard("codex", "PreToolUse", "rm -rf src"), true), std::nullopt);
  EXPECT_EQ(dangerGuardReply(guard("claude", "PostToolUse", "rm -rf src"), true), std::nullopt);
  EXPECT_EQ(dangerGuardReply(guard("claude", "PreToolUse", "ls"), true), std::nullopt);
  // A message without a source is handled like one from Claude Code, whereas a source that names
  // another agent gets no reply.
  Json noSource = guard("claude", "PreToolUse", "git reset --hard");
  noSource.erase("source");
  EXPECT_TRUE(dangerGuardReply(noSource, true));
}

}  // namespace
}  // namespace zarp::native_island
