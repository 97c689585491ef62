// One nano cycle of a daily note, shown as a small form: its title, time and
// ratings, the stage it is in, and the plan, work and review parts. Every edit
// is written back into the day's lines at once (text fields when they are
// left), so the daily note and this view never disagree.
import { useCallback, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { setDailyNotes } from '../notes/noteActions';
import { type Locale } from '../shell/i18n';
import { dailyLines } from '../workspace/dailyNotes';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import {
  clockText,
  NANO_GOALS,
  NANO_PLAN_FIELDS,
  NANO_RATINGS,
  NANO_STAGES,
  NANO_WORDS,
  readNanoCycle,
  writeNanoCycle,
  type NanoNode,
} from './nanoCycle';
import { pageText } from './texts';

const MAX_LENGTH_MIN = 720;

/** A text field that keeps what is typed to itself and hands it on when left (or on Enter for one line). */
function DraftText({
  value,
  onCommit,
  multiline = false,
  label,
  placeholder,
  className,
}: {
  value: string;
  onCommit: (text: string) => void;
  multiline?: boolean;
  label: string;
  placeholder?: string;
  className?: string;
}) {
  const [draft, setDraft] = useState(value);
  const [shown, setShown] = useState(value);
  if (shown !== value) {
    // The lines changed elsewhere (the daily note, another view): show them.
    setShown(value);
    setDraft(value);
  }
  const commit = () => {
    if (draft !== value) onCommit(draft);
  };
  const props = {
    'aria-label': label,
    className,
    placeholder,
    value: draft,
    onBlur: commit,
  };
  if (multiline) return <textarea {...props} rows={3} onChange={(e) => setDraft(e.target.value)} />;
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) e.currentTarget.blur();
  };
  return <input {...props} type="text" onChange={(e) => setDraft(e.target.value)} onKeyDown={onKeyDown} />;
}

function parseClock(text: string): number | undefined {
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  if (!match) return undefined;
  const minutes = Number(match[1]) * 60 + Number(match[2]);
  return minutes < 1440 ? minutes : undefined;
}

export function NanoCycleView({
  date,
  rootId,
  onFollow,
  locale,
}: {
  date: string;
  rootId: string;
  onFollow: (date: string, lineId: string) => void;
  locale: Locale;
}) {
  const store = useOptionalWorkspace()?.store;
  const subscribe = useCallback((l: () => void) => store?.subscribe(l) ?? (() => {}), [store]);
  const dailyNotes = useSyncExternalStore(subscribe, () => store?.getState().dailyNotes);
  const cycle = dailyNotes ? readNanoCycle(dailyLines(dailyNotes, date), rootId) : undefined;
  if (!cycle || !store) return null;
  const { node } = cycle;
  const words = NANO_WORDS[locale];

  // Each edit starts from the lines as they are now, not as they were drawn.
  const edit = (change: (node: NanoNode) => NanoNode) => {
    const lines = dailyLines(store.getState().dailyNotes, date);
    const current = readNanoCycle(lines, rootId);
    if (current) setDailyNotes(store, date, writeNanoCycle(lines, rootId, change(current.node)));
  };
  const set = <K extends keyof NanoNode>(key: K, value: NanoNode[K]) => edit((n) => ({ ...n, [key]: value }));

  return (
    <article className="nano-cycle" data-testid="nano-cycle" data-stage={node.stage}>
      <header className="nano-cycle-head">
        <DraftText
          className="nano-title"
          label={pageText('notes_template_nano', locale)}
          placeholder={words.template}
          value={node.title}
          onCommit={(title) => set('title', title)}
        />
        <span className="nano-tag">{NANO_WORDS[cycle.locale].tag}</span>
        <button type="button" className="nano-follow" onClick={() => onFollow(date, rootId)}>
          {pageText('nano_follow', locale)}
        </button>
      </header>
      <div className="nano-meta">
        <label>
          {pageText('nano_time', locale)}
          <input
            type="time"
            value={clockText(node.startMin)}
            onChange={(e) => {
              const minutes = parseClock(e.target.value);
              if (minutes !== undefined) set('startMin', minutes);
            }}
          />
        </label>
        <label>
          <DraftText
            className="nano-length"
            label={pageText('nano_minutes', locale)}
            value={String(node.lengthMin)}
            onCommit={(text) => {
              const minutes = Math.round(Number(text));
              if (Number.isFinite(minutes) && minutes >= 1) set('lengthMin', Math.min(minutes, MAX_LENGTH_MIN));
            }}
          />
          {pageText('nano_minutes', locale)} · {clockText(node.startMin + node.lengthMin)}
        </label>
        <div className="nano-stages" role="group" aria-label={pageText('nano_stage', locale)}>
          {NANO_STAGES.map((stage) => (
            <button key={stage} type="button" aria-pressed={node.stage === stage} onClick={() => set('stage', stage)}>
              {words.stage[stage]}
            </button>
          ))}
        </div>
        {(['energy', 'elan'] as const).map((key) => (
          <label key={key}>
            {words[key]}
            <select value={node[key]} onChange={(e) => set(key, Number(e.target.value))}>
              {NANO_RATINGS.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
          </label>
        ))}
        <label>
          {words.goal}
          <select value={node.goal} onChange={(e) => set('goal', e.target.value)}>
            {NANO_GOALS.map((g) => (
              <option key={g} value={g}>
                {g}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="nano-parts">
        <section className={node.stage === 'plan' ? 'nano-part nano-current' : 'nano-part'}>
          <h4>{words.stage.plan}</h4>
          {NANO_PLAN_FIELDS.map((field) => (
            <label key={field} className="nano-field">
              <span>{words.plan[field]}</span>
              <DraftText
                label={words.plan[field]}
                value={node.plan[field]}
                onCommit={(text) => edit((n) => ({ ...n, plan: { ...n.plan, [field]: text } }))}
              />
            </label>
          ))}
        </section>
        {(['work', 'review'] as const).map((part) => (
          <section key={part} className={node.stage === part ? 'nano-part nano-current' : 'nano-part'}>
            <h4>{words.stage[part]}</h4>
            <DraftText
              multiline
              label={words.stage[part]}
              value={node[part]}
              onCommit={(text) => set(part, text.replace(/\n+$/, ''))}
            />
          </section>
        ))}
      </div>
      {Object.values(cycle.extras).some((list) => list.length > 0) && (
        <div className="nano-extras">
          <span className="focus-muted">{pageText('nano_other_lines', locale)}</span>
          <ul>
            {Object.values(cycle.extras)
              .flat()
              .map((line) => (
                <li key={line.id} style={{ marginLeft: (line.indent - 1) * 16 }}>
                  {line.text}
                </li>
              ))}
          </ul>
        </div>
      )}
    </article>
  );
}
