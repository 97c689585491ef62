// The twenty tools that outside MCP clients see: names, descriptions and input
// schemas. Every schema takes `source` and `deviceId` besides its own
// properties and refuses any other.
type Schema = Record<string, unknown>;

const TEXT: Schema = { type: 'string', minLength: 1, maxLength: 1000 };
const KEY: Schema = { type: 'string', minLength: 1, maxLength: 200 };
const DATE: Schema = { type: 'string', format: 'date' };
const PAGING = { limit: { type: 'integer', minimum: 1, maximum: 50 }, cursor: TEXT };
const RANGE = { startDate: DATE, endDate: DATE };

const ACTION_TYPES = [
  'task.create',
  'task.update',
  'project.create',
  'project.update',
  'note.create',
  'note.append',
  'note.replace',
  'daily.append',
  'daily.update_block',
  'event.create',
  'event.update',
  'event.delete',
];

const ACTION: Schema = {
  type: 'object',
  additionalProperties: false,
  required: ['type'],
  properties: {
    type: { type: 'string', enum: ACTION_TYPES, maxLength: 40 },
    id: TEXT,
    readHandle: TEXT,
    clientRef: { type: 'string', minLength: 1, maxLength: 100 },
    date: DATE,
    text: { type: 'string', maxLength: 10000 },
    fields: {
      type: 'object',
      additionalProperties: false,
      properties: {
        title: { type: 'string', maxLength: 1000 },
        name: TEXT,
        body: { type: 'string', maxLength: 100000 },
        append: { type: 'string', maxLength: 100000 },
        projectId: { type: 'string' },
        hours: { type: 'number', minimum: 0 },
        stage: { type: 'string', enum: ['想法', '待办', '进行中', '已完成'] },
        done: { type: 'boolean' },
        due: DATE,
        weeklyGoalHours: { type: 'number', minimum: 0 },
        archived: { type: 'boolean' },
        date: DATE,
        startMin: { type: 'integer', minimum: 0, maximum: 1439 },
        endMin: { type: 'integer', minimum: 1, maximum: 1440 },
        allDay: { type: 'boolean' },
        category: { type: 'string', enum: ['focus', 'meeting', 'life', 'admin'] },
      },
    },
  },
};

interface ToolSpec {
  name: string;
  description: string;
  properties?: Record<string, Schema>;
  required?: string[];
  writes?: boolean;
}

const SPECS: ToolSpec[] = [
  { name: 'zarp_get_context', description: "Read this connection's effective grants and data coverage." },
  { name: 'zarp_list_calendars', description: 'List authorized calendars and explicit coverage gaps.' },
  {
    name: 'zarp_list_events',
    description: 'Read authorized events in at most 31 days. Returns read handles.',
    properties: { ...RANGE, ...PAGING },
    required: ['startDate', 'endDate'],
  },
  {
    name: 'zarp_find_free_time',
    description: 'Find local timebox gaps; external calendar coverage must be acknowledged explicitly.',
    properties: {
      ...RANGE,
      ...PAGING,
      durationMin: { type: 'integer', minimum: 1, maximum: 1440 },
      localTimeboxesOnly: { type: 'boolean' },
    },
    required: ['startDate', 'endDate'],
  },
  {
    name: 'zarp_plan_schedule',
    description: 'Run the existing scheduling engine. Returns suggestions; never writes.',
    properties: { message: { type: 'string', maxLength: 4000 }, today: DATE, localTimeboxesOnly: { type: 'boolean' } },
    required: ['message', 'today'],
  },
  { name: 'zarp_search_tasks', description: 'Search authorized task titles.', properties: { query: TEXT, ...PAGING } },
  {
    name: 'zarp_get_task',
    description: 'Read a task and obtain an opaque read handle.',
    properties: { id: TEXT },
    required: ['id'],
  },
  { name: 'zarp_list_projects', description: 'List authorized projects with read handles.', properties: { ...PAGING } },
  {
    name: 'zarp_search_notes',
    description: 'Search authorized notes; excerpts are bounded.',
    properties: { query: TEXT, ...PAGING },
  },
  {
    name: 'zarp_read_note',
    description:
      'Read at most 10000 Unicode characters. Follow nextCursor for full-replacement permission. Use id=daily:YYYY-MM-DD to read a daily page; add blockId to obtain a daily block readHandle.',
    properties: { id: TEXT, cursor: TEXT, blockId: TEXT },
    required: ['id'],
  },
  { name: 'zarp_get_focus', description: 'Read an explicitly authorized device focus projection.' },
  {
    name: 'zarp_create_change_set',
    description:
      "Preview up to 20 typed actions; no writes. Updates require readHandle. Supported actions: task.create/update, project.create/update, note.create/append/replace, daily.append/update_block, event.create/update/delete. fields uses the app's typed fields; provider/recurrence writes need a calendar device adapter.",
    properties: {
      timeZone: { ...TEXT, description: 'IANA zone; required for cloud calendar actions.' },
      summary: { type: 'string', minLength: 1, maxLength: 500 },
      actions: { type: 'array', minItems: 1, maxItems: 20, items: ACTION },
      idempotencyKey: KEY,
    },
    required: ['summary', 'actions', 'idempotencyKey'],
    writes: true,
  },
  {
    name: 'zarp_get_change_set',
    description: 'Read the exact proposal diff and status, scoped to this connection.',
    properties: { changeSetId: TEXT },
    required: ['changeSetId'],
  },
  {
    name: 'zarp_request_approval',
    description: 'Request independent human confirmation in Zarp Calendar. Never self-approves.',
    properties: { changeSetId: TEXT },
    required: ['changeSetId'],
    writes: true,
  },
  {
    name: 'zarp_apply_change_set',
    description:
      'Atomically apply an independently approved, unchanged proposal. Replay uses the same idempotency key.',
    properties: { changeSetId: TEXT, idempotencyKey: KEY },
    required: ['changeSetId', 'idempotencyKey'],
    writes: true,
  },
  {
    name: 'zarp_cancel_change_set',
    description: 'Cancel a proposal before it commits. This does not undo committed writes.',
    properties: { changeSetId: TEXT },
    required: ['changeSetId'],
    writes: true,
  },
  {
    name: 'zarp_get_operation',
    description: "Read this connection's durable operation receipt.",
    properties: { operationId: TEXT },
    required: ['operationId'],
  },
  {
    name: 'zarp_list_operations',
    description: 'List only operations owned by this connection.',
    properties: { ...PAGING },
  },
  {
    name: 'zarp_undo_operation',
    description:
      'Propose a conflict-checked undo and request human confirmation; never silently overwrites later edits.',
    properties: { operationId: TEXT, idempotencyKey: KEY },
    required: ['operationId', 'idempotencyKey'],
    writes: true,
  },
  {
    name: 'zarp_open_item',
    description: 'Open an authorized item on the explicitly selected device.',
    properties: { kind: { type: 'string', enum: ['tasks', 'projects', 'notes', 'blocks'] }, id: TEXT },
    required: ['kind', 'id'],
  },
];

export interface ToolDescription {
  name: string;
  description: string;
  inputSchema: {
    type: 'object';
    additionalProperties: false;
    properties: Record<string, Schema>;
    required: string[];
  };
  annotations: { readOnlyHint: boolean; destructiveHint: boolean; idempotentHint: boolean; openWorldHint: false };
}

function describe(spec: ToolSpec): ToolDescription {
  const properties = { source: { type: 'string', enum: ['synced', 'device'] }, deviceId: TEXT, ...spec.properties };
  const writes = spec.writes === true;
  return {
    name: spec.name,
    description: spec.description,
    inputSchema: {
      type: 'object',
      additionalProperties: false,
      properties,
      required: ['source', ...(spec.required ?? [])],
    },
    annotations: {
      readOnlyHint: !writes,
      destructiveHint: writes,
      idempotentHint: 'idempotencyKey' in properties,
      openWorldHint: false,
    },
  };
}

export const EXTERNAL_TOOLS: readonly ToolDescription[] = SPECS.map(describe);

export function toolNamed(name: string): ToolDescription | undefined {
  return EXTERNAL_TOOLS.find((tool) => tool.name === name);
}
