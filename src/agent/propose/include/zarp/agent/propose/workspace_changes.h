// The checks of a proposal's task, project and note changes: each element of
// the six workspace lists on its own, then the accepted changes against the
// workspace part of the run's snapshot (changed items must exist, tasks go
// only into existing projects, daily notes are read-only, a note's full text
// is replaced only from the exact text the agent read).
#pragma once

#include <array>
#include <string_view>
#include <variant>

#include "zarp/agent/stream/agent_event.h"
#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::agent::propose {

enum class WorkspaceList { tasks, task_updates, projects, project_updates, notes, note_updates };

struct WorkspaceListName {
  WorkspaceList list;
  std::string_view key;    // the list's key in a proposal
  std::string_view label;  // how failure texts name it
};

// In the order the lists are checked and written.
inline constexpr std::array<WorkspaceListName, 6> kWorkspaceLists{{
    {WorkspaceList::tasks, "tasks", "新任务"},
    {WorkspaceList::task_updates, "taskUpdates", "任务修改"},
    {WorkspaceList::projects, "projects", "新项目"},
    {WorkspaceList::project_updates, "projectUpdates", "项目修改"},
    {WorkspaceList::notes, "notes", "新笔记"},
    {WorkspaceList::note_updates, "noteUpdates", "笔记修改"},
}};

using WorkspaceItem = std::variant<ProposedTask, ProposedTaskUpdate, ProposedProject, ProposedProjectUpdate,
                                   ProposedNote, ProposedNoteUpdate>;

// One element of the list: the item of that list's kind, or the element's
// failure text (the caller adds the position and the list's label).
Result<WorkspaceItem> check_workspace_item(WorkspaceList list, const Json& element);

// The proposal's workspace lists against the snapshot's "workspace" (its
// "tasks", "projects", "notes") and its "taskLibrary" and "noteLibrary".
Status check_workspace_snapshot(const AgentProposal& changes, std::string_view snapshot);

// Whether check_workspace_snapshot has anything to look up: a change to an
// existing item, or a new task that names a project.
bool workspace_needs_snapshot(const AgentProposal& changes);

}  // namespace zarp::agent::propose
