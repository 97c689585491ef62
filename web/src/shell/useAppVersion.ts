import { useEffect, useState } from 'react';
import { invoke } from '../ipc';

export const UNKNOWN_VERSION = '—';

/** The installed version; "—" until the shell answers, and for good when it fails. */
export function useAppVersion(): string {
  const [version, setVersion] = useState(UNKNOWN_VERSION);
  useEffect(() => {
    let current = true;
    invoke<string>('plugin:app|version').then(
      (answer) => {
        if (current && typeof answer === 'string' && answer !== '') setVersion(answer);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, []);
  return version;
}
