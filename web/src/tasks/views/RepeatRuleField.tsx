import { useState } from 'react';
import {
  MAX_REPEAT_NUMBER,
  REPEAT_FREQUENCIES,
  chooseRepeat,
  repeatChoiceOf,
  repeatEndOf,
  standardRule,
  startingEnd,
  withEnd,
  withInterval,
  type RepeatChoice,
  type RepeatEnd,
} from '../editor/repeatRule';
import { tasksText } from '../texts';

/** The repeat rule of a task kept in Apple Reminders; every change is written at once through `onChange`. */
export function RepeatRuleField({
  rules,
  due,
  onChange,
}: {
  rules: unknown;
  due: string | null | undefined;
  onChange: (rules: unknown) => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const choice = repeatChoiceOf(rules);
  const rule = standardRule(rules);
  const end = rule ? repeatEndOf(rule) : undefined;

  const choose = (next: RepeatChoice) => {
    const change = chooseRepeat(rules, next, due);
    if (!change.ok) {
      setError(tasksText('repeat_needs_due'));
      return;
    }
    setError(null);
    if (change.rules !== rules) onChange(change.rules);
  };
  const apply = (next: unknown[] | undefined) => {
    if (next) onChange(next);
  };
  const chooseEnd = (kind: RepeatEnd['kind']) => {
    const start = startingEnd(kind, due);
    if (rule && start) apply(withEnd(rule, start, due));
  };

  return (
    <fieldset className="task-repeat" data-testid="task-repeat">
      <legend>{tasksText('repeat_label')}</legend>
      <select
        aria-label={tasksText('repeat_label')}
        value={choice}
        onChange={(e) => choose(e.target.value as RepeatChoice)}
      >
        <option value="none">{tasksText('repeat_none')}</option>
        {REPEAT_FREQUENCIES.map((frequency) => (
          <option key={frequency} value={frequency}>
            {tasksText(`repeat_${frequency}`)}
          </option>
        ))}
        {choice === 'custom' && <option value="custom">{tasksText('repeat_custom')}</option>}
      </select>
      {choice === 'custom' && <p className="task-repeat-note">{tasksText('repeat_custom_note')}</p>}
      {error && (
        <p className="task-repeat-error" role="alert">
          {error}
        </p>
      )}
      {rule && end && (
        <>
          <label>
            {tasksText('repeat_interval')}
            <input
              type="number"
              min={1}
              max={MAX_REPEAT_NUMBER}
              step={1}
              defaultValue={rule.interval}
              key={`interval-${rule.interval}`}
              onBlur={(e) => apply(withInterval(rule, Number(e.target.value)))}
            />
          </label>
          <label>
            {tasksText('repeat_end')}
            <select value={end.kind} onChange={(e) => chooseEnd(e.target.value as RepeatEnd['kind'])}>
              <option value="never">{tasksText('repeat_end_never')}</option>
              <option value="count">{tasksText('repeat_end_count')}</option>
              <option value="until" disabled={!due}>
                {tasksText('repeat_end_until')}
              </option>
            </select>
          </label>
          {end.kind === 'count' && (
            <input
              type="number"
              aria-label={tasksText('repeat_end_count')}
              min={1}
              max={MAX_REPEAT_NUMBER}
              step={1}
              defaultValue={end.count}
              key={`count-${end.count}`}
              onBlur={(e) => apply(withEnd(rule, { kind: 'count', count: Number(e.target.value) }, due))}
            />
          )}
          {end.kind === 'until' && (
            <input
              type="date"
              aria-label={tasksText('repeat_end_until')}
              min={due?.slice(0, 10)}
              value={end.date}
              onChange={(e) => apply(withEnd(rule, { kind: 'until', date: e.target.value }, due))}
            />
          )}
          <p className="task-repeat-note">{tasksText('repeat_note')}</p>
        </>
      )}
    </fieldset>
  );
}
