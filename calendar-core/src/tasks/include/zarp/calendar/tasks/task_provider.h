// The four task services, by the fixed index every per-service table uses.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zarp::calendar::tasks {

enum class TaskProvider : std::size_t { microsoft_todo = 0, google_tasks = 1, todoist = 2, dida = 3 };

inline constexpr std::size_t kTaskProviderCount = 4;
inline constexpr std::array<std::string_view, kTaskProviderCount> kTaskProviderKeys{"microsoft-todo", "google-tasks",
                                                                                    "todoist", "dida"};

// "microsoft-todo", "google-tasks", "todoist", "dida": also the account name
// of the service's saved authorization.
inline std::string_view provider_key(TaskProvider provider) {
  return kTaskProviderKeys[static_cast<std::size_t>(provider)];
}

// Exactly one of the four keys, byte for byte.
inline std::optional<TaskProvider> parse_task_provider(std::string_view key) {
  for (std::size_t i = 0; i < kTaskProviderCount; ++i)
    if (kTaskProviderKeys[i] == key) return static_cast<TaskProvider>(i);
  return std::nullopt;
}

}  // namespace zarp::calendar::tasks
