// A set of listeners that a change is announced to, each called in the order it came.
export function listeners<T>() {
  const set = new Set<(value: T) => void>();
  return {
    on(listener: (value: T) => void) {
      set.add(listener);
      return () => void set.delete(listener);
    },
    emit(value: T) {
      for (const listener of [...set]) listener(value);
    },
    size: () => set.size,
  };
}
