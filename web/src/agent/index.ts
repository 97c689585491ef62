// The agent area's public face: the chat reaches runs, the durable store and
// the model transport only through these names.
export { AgentService, agentService, SERVICE_TEXTS, type AgentServiceOptions } from './agentService';
export { coreToolHost, createCoreToolHost, resultText, type CoreToolHost, type ToolDescription } from './coreToolHost';
// The in-app runtime, the agent loop and the model clients stay out of this
// list: `agentService` loads them when first used. Import them from their own
// files where needed (tests, the settings' own-key check).
export type { ProviderStatus } from './durableAgentRuntime';
export { DurableCliRuntime, CLI_TASK, CLI_TEXTS, type AgentEventSource } from './durableCliRuntime';
export { DurableSqlDatabase, type CommandCall, type SqlExecutor } from './durableSql';
export { createDurableModelFetch, type ByokEndpoint } from './modelTransport';
export { SequenceGate } from './sequenceGate';
export * from './runTypes';
