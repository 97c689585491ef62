// A link that opens in the desktop's browser; a refused or failed open is shown beside it.
import { useState, type ReactNode } from 'react';
import { failureText } from '../workspace/failures';
import { openExternal, openGuidePage } from './externalLink';

export function ExternalLink({
  url,
  children,
  testId,
  guide = false,
}: {
  url: string;
  children: ReactNode;
  testId?: string;
  /** A guide page of the program itself, opened by the shell rather than checked as a link out of calendar data. */
  guide?: boolean;
}) {
  const [error, setError] = useState<string | null>(null);
  return (
    <>
      <a
        href={url}
        data-testid={testId}
        onClick={(event) => {
          event.preventDefault();
          setError(null);
          (guide ? openGuidePage(url) : openExternal(url)).catch((failure: unknown) => setError(failureText(failure)));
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
