// Settings → "Models & Accounts": which assistant answers in the chat, the own
// API key, the hosted-model account, the approval setting and Claude Code's
// usage bridge. The key goes to the core once and is never read back.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../ipc';
import { readStoredTheme } from '../shell/theme';
import type { Locale } from '../shell/i18n';
import { useOptionalWorkspace, useStoreValue } from '../workspace/WorkspaceProvider';
import type { Workspace } from '../workspace/workspace';
import type { AgentApprovalMode } from '../workspace/document';
import { CLI_AGENTS, HOSTED_BASE_URL, assistantLabel, assistantOf, usageKey, type AssistantChoice } from './assistant';
import { cloudSignedIn } from './cloudAssistant';
import { chatUsage } from './chatRuntime';
import {
  extraOptions,
  listKey,
  loadOptions,
  optionsQuery,
  optionsStillApply,
  shownValue,
  withOption,
  type ConfigOption as AgentOption,
} from './agentOptions';
import { modelsText } from './modelsTexts';
import { modelFailureText } from './modelFailures';
import { failureText as failure } from '../workspace/failures';
import './models.css';

interface ByokStatus {
  configured: boolean;
  provider: string;
  baseUrl: string;
  model: string;
  contextWindowTokens: number | null;
}

interface HostedStatus {
  available: boolean;
  connected: boolean;
  email: string | null;
  planUsage?: boolean;
}

interface DetectedAgent {
  id: string;
  name: string;
  available: boolean;
  version: string | null;
  authenticated: boolean | null;
}

interface BridgeStatus {
  available: boolean;
  enabled: boolean;
  chained: boolean;
}

/** A command's answer as state: the value, or the failure's text. */
function useCommand<T>(command: string, args?: Record<string, unknown>) {
  const [value, setValue] = useState<T | undefined>();
  const [error, setError] = useState<string>();
  const key = JSON.stringify(args ?? {});
  const load = useCallback(() => {
    invoke<T>(command, JSON.parse(key) as Record<string, unknown>).then(
      (answer) => {
        setValue(answer);
        setError(undefined);
      },
      (e: unknown) => setError(failure(e)),
    );
  }, [command, key]);
  useEffect(load, [load]);
  return { value, error, load, setValue };
}

const choiceValue = (choice: AssistantChoice) =>
  choice.kind === 'cli'
    ? `cli:${choice.id}`
    : choice.kind === 'byok'
      ? `byok:${choice.baseUrl}#${choice.model}`
      : choice.kind === 'managed'
        ? `managed:${choice.model}`
        : 'local';

function AssistantPicker({
  workspace,
  locale,
  byok,
  hosted,
}: {
  workspace: Workspace;
  locale: Locale;
  byok?: ByokStatus;
  hosted?: HostedStatus;
}) {
  const agent = useStoreValue(workspace, (s) => s.agent);
  const choice = assistantOf(agent);
  // The hosted model belongs to the signed-in account; without one it is not offered.
  const signedIn = useStoreValue(workspace, cloudSignedIn);
  const agents = useCommand<DetectedAgent[]>('agent_detect');
  const [hostedModels, setHostedModels] = useState<{ id: string; name: string }[]>([]);
  const [hostedError, setHostedError] = useState<string>();
  useEffect(() => {
    if (!hosted?.connected) return;
    invoke<{ id: string; name: string }[]>('chatgpt_models').then(setHostedModels, (e: unknown) =>
      setHostedError(failure(e)),
    );
  }, [hosted?.connected]);

  const installed = new Set((agents.value ?? []).filter((a) => a.available).map((a) => a.id));
  const set = (value: string) => {
    let next: AssistantChoice = { kind: 'local' };
    if (value.startsWith('cli:')) next = { kind: 'cli', id: value.slice(4) };
    else if (value.startsWith('managed:')) next = { kind: 'managed', model: value.slice(8) };
    else if (value.startsWith('byok:')) {
      const rest = value.slice(5);
      const at = rest.lastIndexOf('#');
      next = { kind: 'byok', baseUrl: rest.slice(0, at), model: rest.slice(at + 1) };
    }
    workspace.store.setState({ agent: next });
  };

  return (
    <section className="models-group">
      <h3>{modelsText('assistant', locale)}</h3>
      <select value={choiceValue(choice)} onChange={(e) => set(e.target.value)} data-testid="assistant-picker">
        <option value="local">{modelsText('assistant_none', locale)}</option>
        {byok?.configured && (
          <option value={`byok:${byok.baseUrl}#${byok.model}`}>
            {modelsText('own_key', locale)} · {byok.model}
          </option>
        )}
        {signedIn && (
          <option value={choice.kind === 'managed' ? choiceValue(choice) : 'managed:'}>
            {assistantLabel({ kind: 'managed', model: '' }, locale)}
          </option>
        )}
        {hostedModels.map((model) => (
          <option key={model.id} value={`byok:${HOSTED_BASE_URL}#${model.id}`}>
            {modelsText('hosted_prefix', locale)}
            {model.name}
          </option>
        ))}
        {CLI_AGENTS.map((a) => (
          <option key={a.id} value={`cli:${a.id}`} disabled={agents.value !== undefined && !installed.has(a.id)}>
            {a.name}
            {agents.value !== undefined && !installed.has(a.id) ? ` (${modelsText('not_installed', locale)})` : ''}
          </option>
        ))}
      </select>
      {choice.kind === 'cli' && installed.has(choice.id) && (
        <AgentModelPicker workspace={workspace} agentId={choice.id} locale={locale} />
      )}
      {((choice.kind === 'cli' && installed.has(choice.id)) || choice.kind === 'byok') && (
        <AgentOptionPickers workspace={workspace} locale={locale} />
      )}
      {agents.error && (
        <p className="models-error">
          {agents.error}{' '}
          <button type="button" onClick={agents.load}>
            {modelsText('retry', locale)}
          </button>
        </p>
      )}
      {hostedError && <p className="models-error">{hostedError}</p>}
    </section>
  );
}

interface ModelChoice {
  id: string;
  name: string;
}

interface ConfigOption {
  id: string;
  type: string;
  currentValue: unknown;
  options: { value: string; name: string }[];
}

// Lists stay for the page's life: reading an agent's models starts the agent.
const modelLists = new Map<string, Promise<ModelChoice[]>>();

function modelsOf(agentId: string): Promise<ModelChoice[]> {
  let list = modelLists.get(agentId);
  if (!list) {
    list =
      agentId === 'cursor'
        ? invoke<ModelChoice[]>('agent_cursor_models')
        : invoke<ConfigOption[]>('agent_model_options', { agentId, selections: {}, expectedByok: null }).then(
            (options) =>
              (options.find((o) => o.id === 'model')?.options ?? []).map((o) => ({ id: o.value, name: o.name })),
          );
    list.catch(() => modelLists.delete(agentId));
    modelLists.set(agentId, list);
  }
  return list;
}

/** The model of the chosen command-line agent: Cursor's own list, else the agent's "model" option. */
function AgentModelPicker({ workspace, agentId, locale }: { workspace: Workspace; agentId: string; locale: Locale }) {
  const [models, setModels] = useState<ModelChoice[]>();
  const [error, setError] = useState<string>();
  const [attempt, setAttempt] = useState(0);
  const cursorModel = useStoreValue(workspace, (s) => s.cursorModelId);
  const codexModel = useStoreValue(workspace, (s) => s.codexModelId);
  const options = useStoreValue(workspace, (s) => s.agentModelOptions);
  useEffect(() => {
    let live = true;
    setModels(undefined);
    setError(undefined);
    modelsOf(agentId).then(
      (list) => live && setModels(list),
      (e: unknown) => live && setError(failure(e)),
    );
    return () => {
      live = false;
    };
  }, [agentId, attempt]);
  const stored = options[agentId] as Record<string, unknown> | undefined;
  const current =
    agentId === 'cursor'
      ? cursorModel
      : agentId === 'codex' && codexModel
        ? codexModel
        : typeof stored?.model === 'string'
          ? stored.model
          : '';
  const choose = (id: string) => {
    if (agentId === 'cursor') workspace.store.setState({ cursorModelId: id });
    else
      workspace.store.setState((s) => ({
        // Codex's older setting of its own gives way to the option.
        ...(agentId === 'codex' ? { codexModelId: '' } : {}),
        agentModelOptions: { ...s.agentModelOptions, [agentId]: { ...(stored ?? {}), model: id } },
      }));
  };
  if (error)
    return (
      <p className="models-error">
        {error}{' '}
        <button type="button" onClick={() => setAttempt((n) => n + 1)}>
          {modelsText('retry', locale)}
        </button>
      </p>
    );
  if (!models || models.length === 0) return null;
  return (
    <label className="models-inline">
      {modelsText('model', locale)}
      <select value={current} onChange={(e) => choose(e.target.value)} data-testid="agent-model">
        <option value="">{modelsText('model_default', locale)}</option>
        {models.map((m) => (
          <option key={m.id} value={m.id}>
            {m.name}
          </option>
        ))}
      </select>
    </label>
  );
}

/**
 * The chosen assistant's settings besides its model (effort, fast mode and
 * what the agent declares), read again whenever the model changes; an answer
 * for a model that is no longer chosen is dropped.
 */
export function AgentOptionPickers({ workspace, locale }: { workspace: Workspace; locale: Locale }) {
  const state = useStoreValue(workspace, (s) => s);
  const choice = assistantOf(state.agent);
  const query = optionsQuery(choice, state);
  const asked = query ? listKey(query) : '';
  const [options, setOptions] = useState<AgentOption[]>([]);
  const [error, setError] = useState<string>();
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    const now = workspace.store.getState();
    const ask = optionsQuery(assistantOf(now.agent), now);
    setOptions([]);
    setError(undefined);
    if (!ask) return;
    let live = true;
    const still = () => {
      const latest = workspace.store.getState();
      return live && optionsStillApply(ask, assistantOf(latest.agent), latest);
    };
    loadOptions(ask, (args) => invoke<unknown>('agent_model_options', { ...args })).then(
      (list) => still() && setOptions(extraOptions(list)),
      (e: unknown) => still() && setError(modelFailureText(e, locale)),
    );
    return () => {
      live = false;
    };
  }, [workspace, asked, attempt, locale]);
  const pick = (id: string, value: string | boolean) =>
    workspace.store.setState((s) => withOption(assistantOf(s.agent), s, id, value));
  if (error)
    return (
      <p className="models-error">
        {error}{' '}
        <button type="button" onClick={() => setAttempt((n) => n + 1)}>
          {modelsText('retry', locale)}
        </button>
      </p>
    );
  return (
    <>
      {options.map((option) => {
        const value = shownValue(option, choice, state);
        return option.type === 'boolean' ? (
          <label key={option.id} className="models-inline">
            <input
              type="checkbox"
              checked={value === true}
              data-testid={`agent-option-${option.id}`}
              onChange={(e) => pick(option.id, e.target.checked)}
            />
            {option.name}
          </label>
        ) : (
          <label key={option.id} className="models-inline">
            {option.name}
            <select
              value={typeof value === 'string' ? value : ''}
              data-testid={`agent-option-${option.id}`}
              onChange={(e) => pick(option.id, e.target.value)}
            >
              {!option.options.some((o) => o.value === value) && (
                <option value={typeof value === 'string' ? value : ''}>{modelsText('model_default', locale)}</option>
              )}
              {option.options.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.name}
                </option>
              ))}
            </select>
          </label>
        );
      })}
    </>
  );
}

function ApprovalSetting({ workspace, locale }: { workspace: Workspace; locale: Locale }) {
  const mode = useStoreValue(workspace, (s) => s.agentApprovalMode);
  return (
    <section className="models-group">
      <h3>{modelsText('approval', locale)}</h3>
      <select
        value={mode}
        data-testid="approval-mode"
        onChange={(e) => workspace.store.setState({ agentApprovalMode: e.target.value as AgentApprovalMode })}
      >
        <option value="request">{modelsText('approval_request', locale)}</option>
        <option value="auto">{modelsText('approval_auto', locale)}</option>
        <option value="full">{modelsText('approval_full', locale)}</option>
      </select>
      <p className="models-hint">{modelsText(`approval_${mode}_hint`, locale)}</p>
    </section>
  );
}

function OwnKey({ locale, status, reload }: { locale: Locale; status?: ByokStatus; reload: () => void }) {
  const [provider, setProvider] = useState('openai');
  const [baseUrl, setBaseUrl] = useState('');
  const [model, setModel] = useState('');
  const [apiKey, setApiKey] = useState('');
  const [windowTokens, setWindowTokens] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string>();
  useEffect(() => {
    if (!status?.configured) return;
    setProvider(status.provider);
    setBaseUrl(status.baseUrl);
    setModel(status.model);
    setWindowTokens(status.contextWindowTokens ? String(status.contextWindowTokens) : '');
  }, [status]);

  const act = (work: () => Promise<unknown>) => {
    setBusy(true);
    setError(undefined);
    work()
      .then(() => {
        setApiKey('');
        reload();
      })
      .catch((e: unknown) => setError(failure(e)))
      .finally(() => setBusy(false));
  };
  const tokens = Number(windowTokens);

  return (
    <section className="models-group">
      <h3>{modelsText('own_key', locale)}</h3>
      <p className="models-hint" data-testid="byok-status">
        {status?.configured
          ? modelsText('own_key_saved', locale, { model: status.model, url: status.baseUrl })
          : modelsText('own_key_none', locale)}
      </p>
      <form
        className="models-form"
        onSubmit={(e) => {
          e.preventDefault();
          act(() =>
            invoke('agent_byok_save', {
              config: {
                provider,
                baseUrl: baseUrl.trim(),
                apiKey: apiKey.trim(),
                model: model.trim(),
                contextWindowTokens: windowTokens && Number.isInteger(tokens) && tokens > 0 ? tokens : null,
              },
            }),
          );
        }}
      >
        <label>
          {modelsText('provider', locale)}
          <select value={provider} onChange={(e) => setProvider(e.target.value)}>
            <option value="openai">{modelsText('provider_openai', locale)}</option>
            <option value="anthropic">Anthropic</option>
          </select>
        </label>
        <label>
          {modelsText('base_url', locale)}
          <input
            value={baseUrl}
            data-testid="byok-base-url"
            placeholder="https://api.example.com/v1"
            onChange={(e) => setBaseUrl(e.target.value)}
          />
        </label>
        <label>
          {modelsText('model', locale)}
          <input value={model} data-testid="byok-model" onChange={(e) => setModel(e.target.value)} />
        </label>
        <label>
          {modelsText('api_key', locale)}
          <input
            type="password"
            data-testid="byok-key"
            autoComplete="off"
            value={apiKey}
            placeholder={status?.configured ? '••••••••' : ''}
            onChange={(e) => setApiKey(e.target.value)}
          />
        </label>
        <label>
          {modelsText('context_window', locale)}
          <input inputMode="numeric" value={windowTokens} onChange={(e) => setWindowTokens(e.target.value)} />
        </label>
        <div className="models-actions">
          <button
            type="submit"
            data-testid="byok-save"
            className="primary"
            disabled={busy || !baseUrl.trim() || !model.trim() || (!apiKey.trim() && !status?.configured)}
          >
            {modelsText('save', locale)}
          </button>
          {status?.configured && (
            <button type="button" disabled={busy} onClick={() => act(() => invoke('agent_byok_clear'))}>
              {modelsText('clear', locale)}
            </button>
          )}
        </div>
      </form>
      {error && <p className="models-error">{error}</p>}
    </section>
  );
}

function HostedAccount({ locale, status, reload }: { locale: Locale; status?: HostedStatus; reload: () => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string>();
  const run = (work: Promise<unknown>) => {
    setBusy(true);
    setError(undefined);
    work
      .then(reload)
      .catch((e: unknown) => setError(modelFailureText(e, locale)))
      .finally(() => setBusy(false));
  };
  return (
    <section className="models-group">
      <h3>{modelsText('hosted', locale)}</h3>
      {status && !status.available ? (
        <p className="models-hint">{modelsText('hosted_unavailable', locale)}</p>
      ) : status?.connected ? (
        <>
          <p className="models-hint">{modelsText('hosted_signed_in', locale, { email: status.email ?? '' })}</p>
          <button type="button" disabled={busy} onClick={() => run(invoke('chatgpt_sign_out'))}>
            {modelsText('sign_out', locale)}
          </button>
        </>
      ) : (
        <div className="models-actions">
          <button
            type="button"
            className="primary"
            disabled={busy || !status}
            onClick={() => run(invoke('chatgpt_sign_in', { locale, theme: readStoredTheme() }))}
          >
            {modelsText('sign_in', locale)}
          </button>
          {busy && (
            <button type="button" onClick={() => void invoke('chatgpt_sign_in_cancel').catch(() => undefined)}>
              {modelsText('cancel', locale)}
            </button>
          )}
        </div>
      )}
      {error && <p className="models-error">{error}</p>}
    </section>
  );
}

function UsageBridge({ locale }: { locale: Locale }) {
  const bridge = useCommand<BridgeStatus>('agent_usage_bridge_status');
  const [error, setError] = useState<string>();
  const status = bridge.value;
  return (
    <section className="models-group">
      <h3>{modelsText('bridge', locale)}</h3>
      <p className="models-hint">{modelsText('bridge_hint', locale)}</p>
      <label className="models-check">
        <input
          type="checkbox"
          data-testid="usage-bridge"
          disabled={!status?.available}
          checked={status?.enabled === true}
          onChange={(e) => {
            setError(undefined);
            invoke<BridgeStatus>('agent_usage_bridge_set', { enabled: e.target.checked }).then(
              bridge.setValue,
              (x: unknown) => setError(failure(x)),
            );
          }}
        />
        {modelsText('bridge_enable', locale)}
      </label>
      {status?.enabled && status.chained && <p className="models-hint">{modelsText('bridge_chained', locale)}</p>}
      {status && !status.available && <p className="models-hint">{modelsText('bridge_unavailable', locale)}</p>}
      {(error ?? bridge.error) && <p className="models-error">{error ?? bridge.error}</p>}
    </section>
  );
}

const NO_PICKS = { cursorModelId: '', codexModelId: '', agentModelOptions: {} };

export function ModelsAccountsSection({ locale }: { locale: Locale }) {
  const workspace = useOptionalWorkspace();
  const byok = useCommand<ByokStatus>('agent_byok_status');
  const hosted = useCommand<HostedStatus>('chatgpt_status');
  const own = byok.value;
  useEffect(() => {
    // The threads' API figures follow the own-key window and endpoint as saved.
    if (own)
      chatUsage.setByok(
        own.contextWindowTokens,
        own.configured ? usageKey({ kind: 'byok', baseUrl: own.baseUrl, model: own.model }, NO_PICKS) : '',
      );
  }, [own]);
  return (
    <div className="models-section" data-testid="models-accounts">
      <h2>{modelsText('title', locale)}</h2>
      {workspace && <AssistantPicker workspace={workspace} locale={locale} byok={byok.value} hosted={hosted.value} />}
      {workspace && <ApprovalSetting workspace={workspace} locale={locale} />}
      <OwnKey locale={locale} status={byok.value} reload={byok.load} />
      <HostedAccount locale={locale} status={hosted.value} reload={hosted.load} />
      <UsageBridge locale={locale} />
    </div>
  );
}
