// The repeat chooser of the editors, with the custom rule dialog. A provider
// series occurrence shows its rule and cannot change it here.
import { useState } from 'react';
import { weekday } from './dates';
import {
  FREQUENCIES,
  SIMPLE_REPEATS,
  initialCustomRule,
  repeatText,
  validCustomRule,
  type CustomRepeat,
  type Repeat,
} from './repeat';
import { calendarText, fieldLabel, weekdayName } from './texts';

const SIMPLE_LABEL = {
  none: 'repeat_never',
  day: 'repeat_daily',
  week: 'repeat_weekly',
  month: 'repeat_monthly',
  year: 'repeat_yearly',
} as const;

const UNIT_LABEL = { day: 'unit_day', week: 'unit_week', month: 'unit_month', year: 'unit_year' } as const;

export function EditorRepeat({
  repeat,
  startDate,
  seriesOccurrence,
  localSeries,
  onChange,
}: {
  repeat: Repeat;
  startDate: string;
  /** An occurrence of a provider series: the rule is edited in its own calendar. */
  seriesOccurrence: boolean;
  /** A local repeating block: edits apply to the whole series. */
  localSeries: boolean;
  onChange: (repeat: Repeat) => void;
}) {
  const [custom, setCustom] = useState<CustomRepeat | null>(null);
  if (seriesOccurrence) {
    return (
      <div className="calendar-editor-row" data-testid="calendar-editor-repeat-readonly">
        {fieldLabel('repeat_label')}{' '}
        <span>{repeat === 'none' ? calendarText('repeat_source_only') : repeatText(repeat)}</span>
      </div>
    );
  }
  return (
    <div className="calendar-editor-repeat">
      <label className="calendar-editor-row">
        {fieldLabel('repeat_label')}
        <select
          data-testid="calendar-editor-repeat"
          value={typeof repeat === 'object' ? 'custom' : repeat}
          onChange={(e) => {
            const value = e.target.value;
            if (value === 'custom') setCustom(initialCustomRule(repeat, startDate));
            else onChange(value as Repeat);
          }}
        >
          {SIMPLE_REPEATS.map((choice) => (
            <option key={choice} value={choice}>
              {calendarText(SIMPLE_LABEL[choice])}
            </option>
          ))}
          <option value="custom">{calendarText('repeat_custom')}</option>
        </select>
      </label>
      {typeof repeat === 'object' && (
        <button
          type="button"
          className="calendar-link-button"
          data-testid="calendar-editor-repeat-text"
          onClick={() => setCustom(initialCustomRule(repeat, startDate))}
        >
          {repeatText(repeat)}
        </button>
      )}
      {localSeries && repeat !== 'none' && <p className="calendar-note">{calendarText('repeat_series_hint')}</p>}
      {custom && (
        <CustomRepeatDialog
          rule={custom}
          startDate={startDate}
          onChange={setCustom}
          onCancel={() => setCustom(null)}
          onDone={() => {
            onChange(custom);
            setCustom(null);
          }}
        />
      )}
    </div>
  );
}

function CustomRepeatDialog({
  rule,
  startDate,
  onChange,
  onCancel,
  onDone,
}: {
  rule: CustomRepeat;
  startDate: string;
  onChange: (rule: CustomRepeat) => void;
  onCancel: () => void;
  onDone: () => void;
}) {
  const valid = validCustomRule(rule, startDate);
  const days = rule.weekdays ?? [weekday(startDate)];
  const toggleDay = (day: number) =>
    onChange({
      ...rule,
      weekdays: days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b),
    });
  return (
    <div className="calendar-repeat-dialog" role="dialog" data-testid="calendar-repeat-dialog">
      <h3>{calendarText('repeat_custom')}</h3>
      <div className="calendar-editor-row">
        <label>
          {calendarText('repeat_every')}
          <input
            type="number"
            min={1}
            max={999}
            data-testid="calendar-repeat-interval"
            value={Number.isFinite(rule.interval) ? rule.interval : ''}
            onChange={(e) => onChange({ ...rule, interval: e.target.value === '' ? NaN : Number(e.target.value) })}
          />
        </label>
        <label>
          {calendarText('repeat_frequency')}
          <select
            data-testid="calendar-repeat-frequency"
            value={rule.frequency}
            onChange={(e) => {
              const frequency = e.target.value as CustomRepeat['frequency'];
              onChange({
                ...rule,
                frequency,
                ...(frequency === 'week' && !rule.weekdays ? { weekdays: [weekday(startDate)] } : {}),
              });
            }}
          >
            {FREQUENCIES.map((frequency) => (
              <option key={frequency} value={frequency}>
                {calendarText(UNIT_LABEL[frequency])}
              </option>
            ))}
          </select>
        </label>
      </div>
      {rule.frequency === 'week' && (
        <fieldset className="calendar-repeat-days">
          <legend>{calendarText('repeat_on')}</legend>
          {[0, 1, 2, 3, 4, 5, 6].map((day) => (
            <button
              key={day}
              type="button"
              aria-pressed={days.includes(day)}
              data-testid={`calendar-repeat-day-${day}`}
              onClick={() => toggleDay(day)}
            >
              {weekdayName(day)}
            </button>
          ))}
        </fieldset>
      )}
      <fieldset className="calendar-repeat-end">
        <legend>{calendarText('repeat_ends')}</legend>
        <label>
          <input
            type="radio"
            name="repeat-end"
            checked={rule.end.type === 'never'}
            onChange={() => onChange({ ...rule, end: { type: 'never' } })}
          />
          {calendarText('repeat_never')}
        </label>
        <label>
          <input
            type="radio"
            name="repeat-end"
            checked={rule.end.type === 'date'}
            onChange={() => onChange({ ...rule, end: { type: 'date', date: startDate } })}
          />
          {calendarText('repeat_end_date')}
          {rule.end.type === 'date' && (
            <input
              type="date"
              data-testid="calendar-repeat-until"
              value={rule.end.date}
              onChange={(e) => onChange({ ...rule, end: { type: 'date', date: e.target.value } })}
            />
          )}
        </label>
        <label>
          <input
            type="radio"
            name="repeat-end"
            checked={rule.end.type === 'count'}
            onChange={() => onChange({ ...rule, end: { type: 'count', count: 10 } })}
          />
          {calendarText('repeat_after')}
          {rule.end.type === 'count' && (
            <input
              type="number"
              min={1}
              max={999}
              data-testid="calendar-repeat-count"
              value={Number.isFinite(rule.end.count) ? rule.end.count : ''}
              onChange={(e) =>
                onChange({
                  ...rule,
                  end: { type: 'count', count: e.target.value === '' ? NaN : Number(e.target.value) },
                })
              }
            />
          )}
          {calendarText('repeat_times')}
        </label>
      </fieldset>
      {!valid && (
        <p className="calendar-error" role="alert">
          {calendarText('repeat_invalid')}
        </p>
      )}
      <div className="dialog-buttons">
        <button type="button" onClick={onCancel}>
          {calendarText('cancel')}
        </button>
        <button type="button" className="primary" data-testid="calendar-repeat-done" disabled={!valid} onClick={onDone}>
          {calendarText('done')}
        </button>
      </div>
    </div>
  );
}
