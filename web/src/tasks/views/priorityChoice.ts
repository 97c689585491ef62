// The four priorities a task's editors offer, and where a stored priority from
// a task service (1 to 9) falls among them.
export const PRIORITIES = [0, 9, 5, 1] as const;

export function priorityChoice(priority: number): number {
  if (priority >= 1 && priority <= 4) return 1;
  if (priority === 5) return 5;
  if (priority >= 6 && priority <= 9) return 9;
  return 0;
}
