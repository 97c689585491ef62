// The agent area's public face: the chat reaches runs, the durable store and
// the model transport only through these names.
export { AgentService, agentService, SERVICE_TEXTS, type AgentServiceOptions } from './agentService';
export { coreToolHost, createCoreToolHost, resultText, type CoreToolHost, type ToolDescription } from './coreToolHost';
export {
  DurableAgentRuntime,
  BYOK_TASK,
  HOSTED_BASE_URL,
  TEXTS as AGENT_RUNTIME_TEXTS,
  calendarTools,
  checkProviderStatus,
  isProposalTool,
  type ProviderStatus,
} from './durableAgentRuntime';
export { DurableCliRuntime, CLI_TASK, CLI_TEXTS, type AgentEventSource } from './durableCliRuntime';
export { DurableSqlDatabase, type CommandCall, type SqlExecutor } from './durableSql';
export { KEY_PLACEHOLDER } from './framework';
export { createDurableModelFetch, type ByokEndpoint } from './modelTransport';
export { SequenceGate } from './sequenceGate';
export * from './runTypes';
