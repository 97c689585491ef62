// Saving when the user leaves: the window hides, the page goes away or loses
// focus. (Quitting saves through the window service, which calls the flush
// that startWorkspace registers.)

export function flushOnLeave(flush: () => Promise<void>): () => void {
  const save = () => {
    flush().catch(() => undefined); // the engine reports its failures
  };
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') save();
  };
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('pagehide', save);
  window.addEventListener('beforeunload', save);
  window.addEventListener('blur', save);
  return () => {
    document.removeEventListener('visibilitychange', onVisibility);
    window.removeEventListener('pagehide', save);
    window.removeEventListener('beforeunload', save);
    window.removeEventListener('blur', save);
  };
}
