/** The address the shell loads `main` from; the calendar's route is "/". */
export const ENTRY_DOCUMENT_PATH = '/index.html';
