// The main window, as the shell opens it: its label and the document it loads.

export const MAIN_LABEL = 'main';

/** The address the shell loads `main` from; the calendar's route is "/". */
export const ENTRY_DOCUMENT_PATH = '/index.html';
