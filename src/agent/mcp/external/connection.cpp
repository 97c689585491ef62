#include "zarp/external_mcp/connection.h"

#include "zarp/cloud_account/installation_identity.h"
#include "zarp/external_mcp/credential.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

Result<std::string> device_identity(const McpServices& services) {
  auto data = services.data_folder();
  if (!data) return fail(errors::kDeviceIdentityUnavailable);
  auto id = cloud_account::load_or_create_installation_id(*data / cloud_account::kAnalyticsFolder);
  if (!id) return fail(errors::kDeviceIdentityUnavailable);
  return *id;
}

Result<Json> external_mcp_credential(const McpServices& services, std::string_view connection_id) {
  ZARP_TRY_STATUS(check_connection_id(connection_id));
  const fs::path dir = ZARP_TRY(external_mcp_dir(services));
  const CreatedCredential created = ZARP_TRY(create_credential(dir, connection_id));
  const std::string device = ZARP_TRY(device_identity(services));
  auto executable = services.executable();
  if (!executable) return fail(errors::kExecutableUnavailable);
  const fs::path launcher = ZARP_TRY(write_mcp_launcher(dir, executable->string()));

  Json answer = mcp_server_entry_json(launcher, created.path);  // args, command
  answer["deviceId"] = device;
  answer["hash"] = created.token_hash;
  answer["path"] = created.path.string();
  answer["serverName"] = external_mcp_server_name(connection_id);
  return answer;
}

Result<Json> external_mcp_configuration(const McpServices& services, std::string_view connection_id) {
  const fs::path dir = ZARP_TRY(external_mcp_dir(services));
  Json entry = ZARP_TRY(external_mcp_server_entry(services, dir, connection_id));
  Json servers = Json::object();
  servers[external_mcp_server_name(connection_id)] = std::move(entry);
  Json answer = Json::object();
  answer["mcpServers"] = std::move(servers);
  return answer;
}

}  // namespace zarp::external_mcp
