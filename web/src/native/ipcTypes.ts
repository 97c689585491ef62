// The two calls the bridges make to the core, as they receive them (the
// page's `invoke` and `listen`, or fakes in the tests).
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
export type Listen = (event: string, handler: (event: { payload: unknown }) => void) => Promise<() => void>;
