// A link that opens in the desktop's browser; a refused or failed open is shown beside it.
import { useState, type ReactNode } from 'react';
import { failureText } from '../workspace/failures';
import { openExternal } from './externalLink';

export function ExternalLink({ url, children, testId }: { url: string; children: ReactNode; testId?: string }) {
  const [error, setError] = useState<string | null>(null);
  return (
    <>
      <a
        href={url}
        data-testid={testId}
        onClick={(event) => {
          event.preventDefault();
          setError(null);
          openExternal(url).catch((failure: unknown) => setError(failureText(failure)));
        }}
      >
        {children}
      </a>
      {error && (
        <small className="calendar-error" role="alert">
          {error}
        </small>
      )}
    </>
  );
}
