// The settings a chosen assistant understands besides its model (reasoning
// effort, a fast mode, whatever an agent program declares), as
// `agent_model_options` reports them: which request reads them, how its answer
// is read, and where the person's picks are kept. The picks travel with every
// run as `modelOptions` (modelOptionsOf).
import {
  assistantOf,
  chosenModel,
  modelOptionsOf,
  optionsKey,
  type AssistantChoice,
  type ModelSettings,
} from './assistant';

export interface ConfigOption {
  id: string;
  name: string;
  category: string;
  type: 'select' | 'boolean';
  currentValue: string | boolean;
  options: { value: string; name: string }[];
}

export interface OptionsQuery {
  agentId: string;
  selections: Record<string, string | boolean>;
  expectedByok: { baseUrl: string; model: string } | null;
}

/**
 * The `agent_model_options` arguments for a choice, or nothing for one that
 * has no options. A command-line agent is asked with the picks so far (its
 * chosen model among them) so that it reports them as current; the own-key
 * endpoint and the hosted account keep the picks here and are asked by the
 * endpoint alone.
 */
export function optionsQuery(choice: AssistantChoice, settings: ModelSettings): OptionsQuery | undefined {
  if (choice.kind === 'byok')
    return { agentId: 'byok', selections: {}, expectedByok: { baseUrl: choice.baseUrl, model: choice.model } };
  if (choice.kind !== 'cli') return undefined;
  const model = chosenModel(choice, settings);
  return {
    agentId: choice.id,
    selections: { ...modelOptionsOf(choice, settings), ...(model ? { model } : {}) },
    expectedByok: null,
  };
}

const isText = (x: unknown): x is string => typeof x === 'string';

/** Reads the command's answer; entries that are not a well-formed option are left out. */
export function configOptionsOf(value: unknown): ConfigOption[] {
  if (!Array.isArray(value)) return [];
  const out: ConfigOption[] = [];
  for (const raw of value as unknown[]) {
    const o = (raw ?? {}) as Record<string, unknown>;
    if (!isText(o.id) || (o.type !== 'select' && o.type !== 'boolean')) continue;
    const choices = Array.isArray(o.options)
      ? (o.options as unknown[])
          .map((c) => (c ?? {}) as Record<string, unknown>)
          .filter((c) => isText(c.value))
          .map((c) => ({ value: c.value as string, name: isText(c.name) ? c.name : (c.value as string) }))
      : [];
    const current = o.type === 'boolean' ? o.currentValue === true : isText(o.currentValue) ? o.currentValue : '';
    out.push({
      id: o.id,
      name: isText(o.name) ? o.name : o.id,
      category: isText(o.category) ? o.category : '',
      type: o.type,
      currentValue: current,
      options: choices,
    });
  }
  return out;
}

/** The options drawn besides the model picker: everything but `model`, which has its own. */
export const extraOptions = (options: readonly ConfigOption[]) => options.filter((o) => o.id !== 'model');

/** The value an option shows: the person's pick when they made one, else what the source reports. */
export function shownValue(option: ConfigOption, choice: AssistantChoice, settings: ModelSettings): string | boolean {
  const picked = modelOptionsOf(choice, settings)[option.id];
  return typeof picked === typeof option.currentValue ? picked : option.currentValue;
}

/** The settings after the person picks `value` for option `id` of the chosen assistant. */
export function withOption(
  choice: AssistantChoice,
  settings: ModelSettings,
  id: string,
  value: string | boolean,
): Pick<ModelSettings, 'agentModelOptions'> {
  const key = optionsKey(choice);
  if (!key) return { agentModelOptions: settings.agentModelOptions };
  return {
    agentModelOptions: { ...settings.agentModelOptions, [key]: { ...modelOptionsOf(choice, settings), [id]: value } },
  };
}

/**
 * Whether an answer still belongs to what is chosen: the list is asked for one
 * model, and an answer that arrives after the person picked another (or
 * another assistant) describes settings that no longer apply.
 */
export function optionsStillApply(asked: OptionsQuery, choice: AssistantChoice, settings: ModelSettings): boolean {
  const now = optionsQuery(choice, settings);
  if (!now || now.agentId !== asked.agentId) return false;
  if (asked.expectedByok)
    return (
      now.expectedByok?.baseUrl === asked.expectedByok.baseUrl && now.expectedByok.model === asked.expectedByok.model
    );
  return (now.selections.model ?? '') === (asked.selections.model ?? '');
}

// Lists stay for the page's life: reading an agent's options starts the agent.
const lists = new Map<string, Promise<ConfigOption[]>>();

/** What a list is kept under: the assistant and its model, the only things that make it read again. */
export const listKey = (query: OptionsQuery) =>
  JSON.stringify([query.agentId, query.selections.model ?? '', query.expectedByok]);

/** Reads (once per assistant and model until the page reloads) the options; a failed read is asked again next time. */
export function loadOptions(
  query: OptionsQuery,
  call: (args: OptionsQuery) => Promise<unknown>,
): Promise<ConfigOption[]> {
  const key = listKey(query);
  let list = lists.get(key);
  if (!list) {
    list = call(query).then(configOptionsOf);
    list.catch(() => lists.delete(key));
    lists.set(key, list);
  }
  return list;
}

/** Forgets the kept lists (tests, and a new page). */
export const forgetOptionLists = () => lists.clear();

/** What a turn started with: the assistant, its model and its picks, to tell whether the person changed them since. */
export function choiceSnapshot(settings: ModelSettings & { agent: unknown }): string {
  const choice = assistantOf(settings.agent);
  return JSON.stringify([choice, chosenModel(choice, settings), modelOptionsOf(choice, settings)]);
}

/**
 * The settings after a command-line agent reports, mid-run, that it now uses
 * `model` with `options` (only texts and flags are kept, as picks are).
 * Cursor keeps its model id apart; Codex's older model setting gives way to
 * the option, as when the person picks a model.
 */
export function withModelChange(
  choice: AssistantChoice,
  settings: ModelSettings,
  model: string,
  options: unknown,
): Partial<ModelSettings> {
  if (choice.kind !== 'cli' || model === '') return {};
  const values: Record<string, string | boolean> = {};
  if (options && typeof options === 'object' && !Array.isArray(options))
    for (const [id, value] of Object.entries(options as Record<string, unknown>))
      if (typeof value === 'string' || typeof value === 'boolean') values[id] = value;
  if (choice.id === 'cursor')
    return { cursorModelId: model, agentModelOptions: { ...settings.agentModelOptions, cursor: values } };
  return {
    ...(choice.id === 'codex' ? { codexModelId: '' } : {}),
    agentModelOptions: { ...settings.agentModelOptions, [choice.id]: { ...values, model } },
  };
}
