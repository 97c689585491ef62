// The nano-cycle page: every day whose daily note holds nano cycles, latest
// first, each cycle in its own view. Adding a cycle belongs to a "nanocycle"
// plugin; no built-in plugin has that id, so the add button normally stays
// hidden and the page works on the cycles already written.
import { useCallback, useSyncExternalStore } from 'react';
import { setDailyNotes } from '../notes/noteActions';
import { isPluginActive } from '../plugins/host';
import { currentLocale, type Locale } from '../shell/i18n';
import { localDate } from '../tasks/stages';
import { dailyLines } from '../workspace/dailyNotes';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { NanoCycleView } from './NanoCycleView';
import { appendNanoBlock, NANO_DEFAULT_START_MIN, newNanoBlock } from './nanoCycle';
import { nanoCycleDays } from './nanoModel';
import { pageText } from './texts';
import './focusPages.css';

export const NANOCYCLE_PLUGIN_ID = 'nanocycle';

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
  const canAdd = useSyncExternalStore(subscribe, () =>
    store ? isPluginActive(store.getState().plugins, NANOCYCLE_PLUGIN_ID) : false,
  );
  const days = dailyNotes ? nanoCycleDays(dailyNotes) : [];
  const add = () => {
    if (!store) return;
    const today = localDate();
    const lines = dailyLines(store.getState().dailyNotes, today);
    setDailyNotes(store, today, appendNanoBlock(lines, newNanoBlock(NANO_DEFAULT_START_MIN), locale));
  };
  return (
    <section className="focus-page nano-page" data-testid="nanocycle-page">
      <header className="focus-header">
        <div>
          <h2>{pageText('notes_template_nano', locale)}</h2>
          <p className="focus-muted">{pageText('plugin_nano_desc', locale)}</p>
        </div>
        {canAdd && (
          <button type="button" onClick={add}>
            {`＋ ${pageText('notes_template_nano', locale)}`}
          </button>
        )}
      </header>
      {days.map((day) => (
        <div key={day.date} className="nano-day">
          <h3 className="focus-muted">{day.date}</h3>
          {day.cycles.map(({ root }) => (
            <NanoCycleView key={root.id} date={day.date} rootId={root.id} onFollow={onFollow} locale={locale} />
          ))}
        </div>
      ))}
    </section>
  );
}
