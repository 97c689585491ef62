// The types of largeNote.js, which the benchmarks outside the front end import as plain JavaScript.
export declare const LARGE_NOTE_LINES: number;
export declare const LARGE_NOTE_BYTES: number;
export declare function largeNote(lines?: number, bytes?: number): string;
