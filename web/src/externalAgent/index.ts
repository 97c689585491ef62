// Outside MCP clients' access to the workspace: grants, ledger, requests,
// tools and change sets.
export * from './catalog';
export * from './errors';
export * from './grants';
export * from './records';
export {
  GATEWAY_UNAVAILABLE_LOG,
  grantDeps,
  requestDeps,
  startExternalAgentGateway,
  startGatewayWhenReady,
} from './gateway';
export { APPROVAL_EVENT, GATEWAY_EVENT, OPEN_ITEM_EVENT, type GatewayPayload } from './requests';
