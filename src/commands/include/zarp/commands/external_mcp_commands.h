// The six commands of outside MCP clients: create a connection, show its
// snippet, start the gateway, answer a relayed request, install the entry into
// a client, check a connection end to end. Each checks the database's
// readiness first (but the answer, which must reach a waiting client).
#pragma once

#include "zarp/commands/dispatch/command.h"
#include "zarp/external_mcp/gateway.h"
#include "zarp/external_mcp/install.h"
#include "zarp/external_mcp/launcher.h"

namespace zarp::commands {

struct ExternalMcpCommandServices {
  external_mcp::McpServices files;
  external_mcp::Gateway* gateway;
  external_mcp::PendingExternalRequests* pending;
  external_mcp::Getenv getenv;
};

// The process's: its data folder and executable, its gateway and table, its
// environment.
ExternalMcpCommandServices process_external_mcp_services();

// How the gateway reaches the page: the window "main", looked up on the main
// thread, gets the event through the shell's emit_to.
external_mcp::DeliverEvent main_window_delivery(shell::App& app);

void register_external_mcp_commands(dispatch::CommandRegistry& registry, ExternalMcpCommandServices services);

}  // namespace zarp::commands
