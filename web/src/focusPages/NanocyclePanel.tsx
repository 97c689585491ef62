// The nano-cycle page: every day whose daily note holds nano cycles, latest
// first, each cycle with its lines. No built-in plugin is "nanocycle", so the
// page lists the existing cycles and offers no way to add one.
import { useCallback, useSyncExternalStore } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { nanoCycleDays } from './nanoModel';
import { pageText } from './texts';
import './focusPages.css';

export function NanocyclePanel({
  onFollow,
  locale = currentLocale(),
}: {
  onFollow: (date: string, lineId: string) => void;
  locale?: Locale;
}) {
  const store = useOptionalWorkspace()?.store;
  const subscribe = useCallback((l: () => void) => store?.subscribe(l) ?? (() => {}), [store]);
  const dailyNotes = useSyncExternalStore(subscribe, () => store?.getState().dailyNotes);
  const days = dailyNotes ? nanoCycleDays(dailyNotes) : [];
  return (
    <section className="focus-page nano-page" data-testid="nanocycle-page">
      <header className="focus-header">
        <div>
          <h2>{pageText('notes_template_nano', locale)}</h2>
          <p className="focus-muted">{pageText('plugin_nano_desc', locale)}</p>
        </div>
      </header>
      {days.map((day) => (
        <div key={day.date} className="nano-day">
          <h3 className="focus-muted">{day.date}</h3>
          {day.cycles.map(({ root, parts }) => (
            <div key={root.id} className="nano-cycle">
              <button type="button" className="nano-root" onClick={() => onFollow(day.date, root.id)}>
                {root.text}
              </button>
              <ul>
                {parts.map((p) => (
                  <li key={p.id} style={{ marginLeft: (p.indent - 1) * 16 }}>
                    {p.text}
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      ))}
    </section>
  );
}
