import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { tasksText } from '../texts';
import { RepeatRuleField } from './RepeatRuleField';

function setUp(rules: unknown, due?: string) {
  const onChange = vi.fn();
  render(<RepeatRuleField rules={rules} due={due} onChange={onChange} />);
  return { onChange, frequency: screen.getByLabelText<HTMLSelectElement>(tasksText('repeat_label')) };
}

describe('repeat rule field', () => {
  afterEach(cleanup);

  it('asks for a due date before turning repeat on', () => {
    const { onChange, frequency } = setUp([]);
    fireEvent.change(frequency, { target: { value: 'daily' } });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(tasksText('repeat_needs_due'));
  });

  it('writes a new rule, then its end as a count starting at 10', () => {
    const first = setUp([], '2026-03-10');
    fireEvent.change(first.frequency, { target: { value: 'weekly' } });
    expect(first.onChange).toHaveBeenCalledWith([{ frequency: 'weekly', interval: 1 }]);
    cleanup();

    const { onChange } = setUp([{ frequency: 'weekly', interval: 1 }], '2026-03-10');
    fireEvent.change(screen.getByDisplayValue(tasksText('repeat_end_never')), { target: { value: 'count' } });
    expect(onChange).toHaveBeenCalledWith([{ frequency: 'weekly', interval: 1, end: { count: 10 } }]);
  });

  it('shows an imported custom rule as such and leaves it alone until a standard frequency is chosen', () => {
    const custom = [{ frequency: 'monthly', interval: 1, daysOfMonth: [1, 15] }];
    const { onChange, frequency } = setUp(custom, '2026-03-10');
    expect(frequency.value).toBe('custom');
    expect(screen.getByText(tasksText('repeat_custom_note'))).toBeTruthy();
    expect(screen.queryByText(tasksText('repeat_interval'))).toBeNull();
    fireEvent.change(frequency, { target: { value: 'custom' } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(frequency, { target: { value: 'none' } });
    expect(onChange).toHaveBeenCalledWith([]);
  });
});
