// The bodies of the two commands that make and show a connection. Both run
// to their end on the calling thread (small file writes only); the command
// layer checks the database's readiness first.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/external_mcp/launcher.h"

namespace zarp::external_mcp {

// The device identity of connections: the installation identity kept in the
// data folder's "analytics", any failure "Device identity unavailable".
Result<std::string> device_identity(const McpServices& services);

// Creates the connection file and answers {args, command, deviceId, hash,
// path, serverName}; the token itself is never answered.
Result<Json> external_mcp_credential(const McpServices& services, std::string_view connection_id);

// {"mcpServers": {server name: client entry}}: the snippet a client's
// settings need.
Result<Json> external_mcp_configuration(const McpServices& services, std::string_view connection_id);

}  // namespace zarp::external_mcp
