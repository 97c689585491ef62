// The "!" of a block card whose calendar write failed: it shows the reason and
// writes again at once when pressed.
import { createContext, useContext } from 'react';
import { useOptionalWorkspace } from '../../workspace/WorkspaceProvider';
import { calendarControllerOf } from '../controller';
import type { ViewItem } from '../items';
import type { TimeBlock } from './timeBlock';
import './blocks.css';
import { blockWriteText } from './writeErrors';

/** Who retries a block; the workspace's calendar unless a test gives another. */
export const BlockRetryContext = createContext<((blockId: string) => void) | null>(null);

export function BlockSyncMark({ item }: { item: ViewItem }) {
  const given = useContext(BlockRetryContext);
  const workspace = useOptionalWorkspace();
  const retry = given ?? ((id: string) => workspace && void calendarControllerOf(workspace.store).blocks.retryNow(id));
  const block = item.block as TimeBlock | undefined;
  if (item.kind !== 'block' || block?.remoteSync !== 'error') return null;
  const id = block.localSeriesId ?? block.id;
  return (
    <button
      type="button"
      className="calendar-card-retry"
      data-testid="calendar-card-retry"
      aria-label={blockWriteText('retry_now')}
      title={block.remoteError ?? blockWriteText('retry_now')}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        retry(id);
      }}
    >
      !
    </button>
  );
}
