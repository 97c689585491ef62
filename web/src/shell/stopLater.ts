/**
 * Turns a registration that is still on its way into a stop function that
 * works at once: called early, it stops the registration when it arrives.
 */
export function stopLater(registration: Promise<() => void>): () => void {
  let stopped = false;
  let stopNow: (() => void) | undefined;
  registration.then(
    (stop) => (stopped ? stop() : (stopNow = stop)),
    () => undefined,
  );
  return () => {
    stopped = true;
    stopNow?.();
    stopNow = undefined;
  };
}
