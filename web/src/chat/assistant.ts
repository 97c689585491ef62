// The assistant the person chose (the workspace setting `agent`) and what a
// turn derives from it: the run's agent id and approval mode, the model it
// names, the key of its saved session and the key of its usage figures.
import type { AgentApprovalMode } from '../workspace/document';

export const HOSTED_BASE_URL = 'chatgpt://plan';
export const IN_APP_AGENT_ID = 'zarp-durable';
export const MANAGED_AGENT_ID = 'zarp-managed';

export type AssistantChoice =
  | { kind: 'local' }
  | { kind: 'byok'; baseUrl: string; model: string }
  | { kind: 'cli'; id: string }
  | { kind: 'managed'; model: string };

/** The command-line agents in the order the picker lists them, with their display names. */
export const CLI_AGENTS: readonly { id: string; name: string }[] = [
  { id: 'claude', name: 'Claude Code' },
  { id: 'codex', name: 'Codex' },
  { id: 'opencode', name: 'OpenCode' },
  { id: 'cursor', name: 'Cursor' },
  { id: 'kimi', name: 'Kimi CLI' },
  { id: 'codebuddy', name: 'CodeBuddy' },
  { id: 'qwen', name: 'Qwen Code' },
  { id: 'copilot', name: 'GitHub Copilot' },
  { id: 'antigravity', name: 'Google Antigravity' },
];

export const cliAgentName = (id: string) => CLI_AGENTS.find((agent) => agent.id === id)?.name ?? id;

/** Reads the stored setting; anything unknown is "local" (no assistant chosen). */
export function assistantOf(value: unknown): AssistantChoice {
  const v = (value ?? {}) as Record<string, unknown>;
  const text = (x: unknown) => (typeof x === 'string' ? x : '');
  if (v.kind === 'byok' && text(v.baseUrl) && text(v.model))
    return { kind: 'byok', baseUrl: text(v.baseUrl), model: text(v.model) };
  if (v.kind === 'cli' && CLI_AGENTS.some((agent) => agent.id === v.id)) return { kind: 'cli', id: text(v.id) };
  if (v.kind === 'managed') return { kind: 'managed', model: text(v.model) };
  return { kind: 'local' };
}

export interface ModelSettings {
  cursorModelId: string;
  codexModelId: string;
  agentModelOptions: Record<string, unknown>;
}

/** Where the options of a choice are kept: the agent id, or the own-key endpoint and model. */
export function optionsKey(choice: AssistantChoice): string | undefined {
  if (choice.kind === 'cli') return choice.id;
  if (choice.kind === 'byok') return `${choice.baseUrl}#${choice.model}`;
  return undefined;
}

export function modelOptionsOf(choice: AssistantChoice, settings: ModelSettings): Record<string, string | boolean> {
  const key = optionsKey(choice);
  const stored = key ? settings.agentModelOptions[key] : undefined;
  const options: Record<string, string | boolean> = {};
  if (stored && typeof stored === 'object')
    for (const [id, value] of Object.entries(stored))
      if (typeof value === 'string' || typeof value === 'boolean') options[id] = value;
  return options;
}

/** The model a choice names: the chosen Cursor or Codex model, the option `model`, or the endpoint's. */
export function chosenModel(choice: AssistantChoice, settings: ModelSettings): string {
  switch (choice.kind) {
    case 'managed':
      return choice.model;
    case 'byok':
      return `${choice.baseUrl}#${choice.model}`;
    case 'cli': {
      if (choice.id === 'cursor' && settings.cursorModelId) return settings.cursorModelId;
      if (choice.id === 'codex' && settings.codexModelId) return settings.codexModelId;
      const model = modelOptionsOf(choice, settings).model;
      return typeof model === 'string' ? model : '';
    }
    case 'local':
      return '';
  }
}

export function runAgentId(choice: AssistantChoice): string {
  if (choice.kind === 'managed') return MANAGED_AGENT_ID;
  if (choice.kind === 'byok') return IN_APP_AGENT_ID;
  if (choice.kind === 'cli') return choice.id;
  return '';
}

/**
 * The approval mode a run starts with. The in-app agent runs with "full" so
 * its tool calls do not stop to ask; its proposals are still only written once
 * confirmed, by the person or under their own approval setting (autoConfirms).
 */
export function runApprovalMode(choice: AssistantChoice, userMode: AgentApprovalMode): AgentApprovalMode {
  if (choice.kind === 'managed') return 'request';
  if (choice.kind === 'byok') return 'full';
  return userMode;
}

/** Session key: agent, model, chat mode, approval mode, thread, and the options when they hold more than the model. */
export function sessionKey(
  choice: AssistantChoice,
  settings: ModelSettings,
  chatMode: string,
  approvalMode: AgentApprovalMode,
  threadId: string,
): string {
  const model = chosenModel(choice, settings);
  const options = modelOptionsOf(choice, settings);
  const parts = [runAgentId(choice), ...(model ? [model] : []), chatMode, approvalMode, threadId];
  if (Object.keys(options).some((key) => key !== 'model')) parts.push(JSON.stringify(options));
  return parts.join(':');
}

/** The key the usage figures of a choice are kept under. */
export function usageKey(choice: AssistantChoice, settings: ModelSettings): string {
  switch (choice.kind) {
    case 'managed':
      return `managed:${choice.model || 'default'}`;
    case 'byok':
      return `byok:${choice.baseUrl}:${choice.model}`;
    case 'cli':
      return `cli:${choice.id}:${chosenModel(choice, settings)}`;
    case 'local':
      return 'local';
  }
}

export function assistantLabel(choice: AssistantChoice, locale: 'en' | 'zh'): string {
  switch (choice.kind) {
    case 'byok':
      return choice.baseUrl === HOSTED_BASE_URL
        ? `${locale === 'zh' ? 'ChatGPT 套餐 · ' : 'ChatGPT plan · '}${choice.model}`
        : choice.model;
    case 'cli':
      return cliAgentName(choice.id);
    case 'managed':
      return locale === 'zh' ? 'Zarp 托管 AI' : 'Zarp Managed AI';
    case 'local':
      return locale === 'zh' ? '未选择助手' : 'No assistant';
  }
}
