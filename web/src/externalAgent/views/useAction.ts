import { useCallback, useState } from 'react';
import { failureText } from '../../workspace/failures';

/** The page's actions run one at a time; a failure becomes the alert line. */
export function useAction() {
  const [busy, setBusy] = useState(false);
  const [alert, setAlert] = useState('');
  const run = useCallback(async (action: () => Promise<void>) => {
    setBusy(true);
    setAlert('');
    try {
      await action();
    } catch (error) {
      const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
      setAlert(typeof code === 'string' ? code : failureText(error));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, alert, setAlert, run };
}

export type PageAction = ReturnType<typeof useAction>;
