// The graph layout worker: the message protocol over GraphLayout and the
// frame loop (one tick every 1000/60 ms while active and not at rest).
import { GraphLayout, type Frame, type Topology } from './layout';

export type LayoutMessage =
  | { type: 'update'; topology: Topology; revision: string; reduced: boolean }
  | { type: 'pin'; id: string; x: number; y: number }
  | { type: 'release' }
  | { type: 'active'; active: boolean };

/** Handles the worker's messages; `post` sends a frame back. Exported for tests. */
export function createLayoutWorker(post: (frame: Frame) => void, frameMs = 1000 / 60) {
  const layout = new GraphLayout();
  let active = false;
  let reduced = false;
  let timer: ReturnType<typeof setInterval> | undefined;
  const stopLoop = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const startLoop = () => {
    if (timer !== undefined || !active || reduced || !layout.running()) return;
    timer = setInterval(() => {
      const frame = layout.tick();
      post(frame);
      if (!frame.running) stopLoop();
    }, frameMs);
  };
  return (message: LayoutMessage) => {
    switch (message.type) {
      case 'update':
        reduced = message.reduced;
        post(layout.update(message.topology, message.revision, message.reduced));
        startLoop();
        break;
      case 'pin':
        post(layout.pin(message.id, message.x, message.y));
        startLoop();
        break;
      case 'release':
        layout.release();
        if (reduced) post(layout.settle());
        else startLoop();
        break;
      case 'active':
        active = message.active;
        if (active) startLoop();
        else {
          layout.release();
          stopLoop();
        }
        break;
    }
  };
}

// In a worker: answer the page.
if (typeof self !== 'undefined' && typeof (self as { document?: unknown }).document === 'undefined') {
  const scope = self as unknown as {
    postMessage: (frame: Frame) => void;
    onmessage: ((event: MessageEvent<LayoutMessage>) => void) | null;
  };
  const handle = createLayoutWorker((frame) => scope.postMessage(frame));
  scope.onmessage = (event) => handle(event.data);
}
