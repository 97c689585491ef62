import { useSyncExternalStore } from 'react';
import type { PromptKind } from './status';
import { workspaceText, type WorkspaceTextKey } from './texts';
import { useWorkspaceContext } from './WorkspaceProvider';

const PROMPT_TEXTS: Record<PromptKind, { title: WorkspaceTextKey; body: WorkspaceTextKey }> = {
  content: { title: 'content_conflict_title', body: 'content_conflict_body' },
  account: { title: 'account_conflict_title', body: 'account_conflict_body' },
};

/** The conflict prompts and the error notice of the workspace's saves. */
export function PersistenceNotices() {
  const { status, persistence } = useWorkspaceContext();
  const state = useSyncExternalStore(status.subscribe, status.get);
  const t = (key: WorkspaceTextKey) => workspaceText(key);

  return (
    <>
      {(Object.keys(PROMPT_TEXTS) as PromptKind[])
        .filter((kind) => state.prompts[kind])
        .map((kind) => (
          <div
            key={kind}
            role="alertdialog"
            aria-labelledby={`workspace-prompt-${kind}`}
            data-testid={`workspace-prompt-${kind}`}
          >
            <h2 id={`workspace-prompt-${kind}`}>{t(PROMPT_TEXTS[kind].title)}</h2>
            <p>{t(PROMPT_TEXTS[kind].body)}</p>
            <button
              type="button"
              onClick={() => {
                status.resolve(kind);
                void persistence.refreshExternal(true);
              }}
            >
              {t('prompt_reload')}
            </button>
            <button type="button" onClick={() => status.dismiss(kind)}>
              {t('prompt_later')}
            </button>
          </div>
        ))}
      {state.notice !== null && (
        <div role="alert" data-testid="workspace-notice">
          <span>
            {t('notice_storage_failed')} {state.notice}
          </span>
          <button type="button" onClick={() => status.clearNotice()}>
            {t('notice_close')}
          </button>
        </div>
      )}
    </>
  );
}
