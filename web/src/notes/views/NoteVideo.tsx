// A video under a note line: its address resolved by the page (a stored note
// video or a vault attachment), gathered into a Blob with the share loaded
// shown meanwhile, and played from that Blob. The player reads only the
// metadata first: GStreamer's full download buffering of a large WebM Blob
// has crashed its Matroska reader.
import { useEffect, useRef, useState } from 'react';
import { gatherSchemeMedia } from '../noteVideos';
import { notesText } from './texts';

export interface NoteVideoProps {
  source: string;
  embed: boolean;
  /** The scheme address of the video, or a failure. */
  resolve: (source: string, embed: boolean) => Promise<string>;
}

export function NoteVideo({ source, embed, resolve }: NoteVideoProps) {
  const [url, setUrl] = useState<string | null>(null);
  const [percent, setPercent] = useState(0);
  const [failed, setFailed] = useState<string | null>(null);
  // Pages pass a new resolver on every render; only a new source loads the video again.
  const resolver = useRef(resolve);
  resolver.current = resolve;
  useEffect(() => {
    const abort = new AbortController();
    let objectUrl: string | null = null;
    setUrl(null);
    setFailed(null);
    setPercent(0);
    resolver
      .current(source, embed)
      .then((address) =>
        gatherSchemeMedia(address, {
          signal: abort.signal,
          onProgress: (loaded, total) => setPercent(total > 0 ? Math.floor((loaded * 100) / total) : 100),
        }),
      )
      .then(
        (blob) => {
          if (abort.signal.aborted) return;
          objectUrl = URL.createObjectURL(blob);
          setUrl(objectUrl);
        },
        (error: unknown) => !abort.signal.aborted && setFailed(error instanceof Error ? error.message : String(error)),
      );
    return () => {
      abort.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [source, embed]);
  if (failed) return <div className="note-image-missing">{failed}</div>;
  if (!url)
    return (
      <div className="note-video-loading" role="status">
        {notesText('video_loading', { percent })}
      </div>
    );
  return <video className="note-video" src={url} controls preload="metadata" data-testid="note-video" />;
}
