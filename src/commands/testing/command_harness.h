// Calls registered commands through the dispatcher, as the shell would, in
// a process-wide data folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "fake_app.h"
#include "zarp/base/json_repeats.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/commands/register.h"
#include "zarp/db/main_database.h"
#include "zarp/runtime/runtime.h"

namespace zarp::dispatch::testing {

namespace fs = std::filesystem;
using zarp::testing::FakeApp;
using zarp::testing::RecordingResponder;

// The stores and the main database are process-wide: every test of a
// process shares one data folder and reads what it relies on (epochs,
// generations) instead of assuming it.
struct RemovedAtExit {
  fs::path path;
  ~RemovedAtExit() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline const fs::path& data_folder() {
  static const RemovedAtExit folder{[] {
    std::string tmpl = (fs::temp_directory_path() / "zarp-commands-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path path = tmpl;
    db::set_data_folder_resolver([path] { return std::optional<fs::path>(path); });
    return path;
  }()};
  return folder.path;
}

struct CommandHarness {
  FakeApp app;
  runtime::Runtime runtime{runtime::Runtime::Options{.async_workers = 2, .max_blocking_threads = 4}};
  CommandRegistry registry;
  run_events::ExitCoordinator exit{{}, run_events::Timings{std::chrono::milliseconds(20)}};
  // What the shell's channel lookup answers for a "__CHANNEL__:<id>" argument; empty: no channels.
  std::function<std::shared_ptr<shell::Channel>(const std::string&)> open_channel;

  CommandHarness() {
    data_folder();
    commands::register_available(registry, exit);
  }

  // Dispatches and waits for the answer. `known` receives the dispatcher's
  // verdict on the name; without it, an unknown name fails the test.
  std::shared_ptr<RecordingResponder> call(const std::string& name, Json args, bool* known = nullptr) {
    return dispatch(name, std::move(args), nullptr, known);
  }

  // Dispatches and returns as the dispatcher does, without waiting for the answer.
  std::shared_ptr<RecordingResponder> start(const std::string& name, Json args) {
    return dispatch(name, std::move(args), nullptr, nullptr, false);
  }

  // As the shell hands a request body over: parsed with its repeated keys noted.
  std::shared_ptr<RecordingResponder> call_text(const std::string& name, std::string_view body) {
    auto repeats = std::make_shared<JsonRepeats>();
    Json args = parse_json(body, *repeats).value();
    return dispatch(name, std::move(args), std::move(repeats), nullptr);
  }

  // As the shell hands over a raw request body ("application/octet-stream") and its headers.
  std::shared_ptr<RecordingResponder> call_raw(const std::string& name, std::string body,
                                               std::vector<std::pair<std::string, std::string>> headers) {
    raw_body_ = std::make_shared<const std::string>(std::move(body));
    headers_ = std::move(headers);
    auto answer = dispatch(name, Json::object(), nullptr, nullptr);
    raw_body_ = nullptr;
    headers_.clear();
    return answer;
  }

 private:
  std::shared_ptr<const std::string> raw_body_;
  std::vector<std::pair<std::string, std::string>> headers_;

  std::shared_ptr<RecordingResponder> dispatch(const std::string& name, Json args,
                                               std::shared_ptr<const JsonRepeats> repeats, bool* known,
                                               bool wait = true) {
    auto responder = std::make_shared<RecordingResponder>();
    shell::Call c;
    c.command = name;
    c.args = std::move(args);
    c.arg_repeats = std::move(repeats);
    c.window_label = c.webview_label = "main";
    c.responder = responder;
    c.open_channel = open_channel;
    c.raw_body = raw_body_;
    c.headers = headers_;
    const bool found = invoke_dispatch(registry, runtime, app, std::move(c));
    if (known) *known = found;
    else EXPECT_TRUE(found) << name;
    if (found && wait) responder->wait_for_answer();
    return responder;
  }
};

}  // namespace zarp::dispatch::testing
