// The permission requests of running agents waiting for the person's answer.
// One card per run and request; an answer is sent only when it fits the
// request (options it offered, one unless several may be chosen), and a card
// that failed to answer keeps its error until answered again.

export interface ApprovalOption {
  optionId: string;
  kind?: string;
  name?: string;
}

export interface ApprovalRequest {
  runId: string;
  requestId: string;
  threadId?: string;
  title?: string;
  toolName?: string;
  input?: string;
  options: ApprovalOption[];
  multiple: boolean;
}

export interface PendingApproval {
  request: ApprovalRequest;
  busy: boolean;
  error?: string;
}

export type RespondApproval = (answer: { runId: string; requestId: string; optionIds: string[] }) => Promise<unknown>;

const keyOf = (runId: string, requestId: string) => JSON.stringify([runId, requestId]);

/** Reads an "approvalRequest" event into a request, or nothing when it lacks what a card needs. */
export function approvalRequestOf(event: Record<string, unknown>, threadId?: string): ApprovalRequest | undefined {
  const { runId, requestId } = event;
  if (typeof runId !== 'string' || typeof requestId !== 'string' || !Array.isArray(event.options)) return undefined;
  const options = event.options.flatMap((option: unknown) => {
    const o = option as Partial<ApprovalOption> | null;
    return o && typeof o.optionId === 'string'
      ? [{ optionId: o.optionId, kind: typeof o.kind === 'string' ? o.kind : undefined, name: o.name }]
      : [];
  });
  const text = (value: unknown) => (typeof value === 'string' ? value : undefined);
  return {
    runId,
    requestId,
    threadId,
    title: text(event.title),
    toolName: text(event.toolName),
    input: text(event.input),
    options,
    multiple: event.multiple === true,
  };
}

/** Whether an answer fits its request: non-empty, unique, offered, and one unless several are allowed. */
export function answerFits(request: ApprovalRequest, optionIds: readonly string[]): boolean {
  const offered = new Set(request.options.map((option) => option.optionId));
  return (
    optionIds.length > 0 &&
    new Set(optionIds).size === optionIds.length &&
    optionIds.every((id) => offered.has(id)) &&
    (request.multiple || optionIds.length === 1)
  );
}

export function createApprovalStore(respond: RespondApproval) {
  let entries: PendingApproval[] = [];
  const listeners = new Set<() => void>();
  const set = (next: PendingApproval[]) => {
    entries = next;
    for (const listener of [...listeners]) listener();
  };
  const find = (runId: string, requestId: string) =>
    entries.find((entry) => keyOf(entry.request.runId, entry.request.requestId) === keyOf(runId, requestId));
  const replace = (old: PendingApproval, next: PendingApproval | undefined) =>
    set(entries.flatMap((entry) => (entry === old ? (next ? [next] : []) : [entry])));

  return {
    entries: () => entries,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    /** Shows a request once; the same run and request id again changes nothing. */
    add(request: ApprovalRequest) {
      if (!find(request.runId, request.requestId)) set([...entries, { request, busy: false }]);
    },
    /** The run withdrew the request (it expired or was answered elsewhere). */
    remove(runId: string, requestId: string) {
      const entry = find(runId, requestId);
      if (entry) replace(entry, undefined);
    },
    /** The run ended: none of its requests can be answered any more. */
    endRun(runId: string) {
      if (entries.some((entry) => entry.request.runId === runId))
        set(entries.filter((entry) => entry.request.runId !== runId));
    },
    async respond(runId: string, requestId: string, optionIds: string[]): Promise<void> {
      const entry = find(runId, requestId);
      if (!entry || entry.busy || !answerFits(entry.request, optionIds)) return;
      const sending: PendingApproval = { request: entry.request, busy: true };
      replace(entry, sending);
      try {
        await respond({ runId, requestId, optionIds });
        // A card that something else replaced or removed meanwhile keeps what it shows now.
        if (entries.includes(sending)) replace(sending, undefined);
      } catch (error) {
        const text = error instanceof Error ? error.message : String(error);
        if (entries.includes(sending)) replace(sending, { request: sending.request, busy: false, error: text });
      }
    },
  };
}

export type ApprovalStore = ReturnType<typeof createApprovalStore>;
