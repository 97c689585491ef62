// The Apple Notes import on the front end: the core reads a copied Notes
// library; each imported note lands, with its inline images stored, in a new
// note workspace. Nothing is synchronised back.
import type { WorkspaceStore } from '../../workspace/store';
import type { NoteImages } from '../noteImages';
import { addNoteWorkspace, type ImportedNote } from '../vaultSync';

export const APPLE_NOTES_ONLY_MAC = 'Apple 备忘录导入仅支持桌面版';

export interface AppleFolder {
  id: string;
  name: string;
  account: string;
  count: number;
}

export interface AppleNote {
  title: string;
  markdown: string;
  createdAt?: string | null;
  modifiedAt?: string | null;
  sourceId?: string;
  folder?: string;
}

export interface AppleNotesImportResult {
  id: string;
  created: number;
  locked: number;
  failed: number;
}

export const APPLE_TEXTS = {
  zh: {
    message: '请选择“group.com.apple.notes”文件夹并点击“授权读取”。Zarp Calendar 只会读取其中的备忘录，不会修改。',
    prompt: '授权读取',
    table: '表格未导入',
    drawing: '手绘未导入',
    attachment: '附件未导入',
    untitled: '无标题',
  },
  en: {
    message:
      'Choose the “group.com.apple.notes” folder and click Allow Access. Zarp Calendar only reads your notes and never changes them.',
    prompt: 'Allow Access',
    table: 'Table not imported',
    drawing: 'Drawing not imported',
    attachment: 'Attachment not imported',
    untitled: 'Untitled',
  },
} as const;

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export function pickAppleNotesFolders(invoke: Invoke, lang: 'zh' | 'en'): Promise<AppleFolder[] | null> {
  const texts = APPLE_TEXTS[lang];
  return invoke('apple_notes_pick', { text: { message: texts.message, prompt: texts.prompt } }) as Promise<
    AppleFolder[] | null
  >;
}

const INLINE_IMAGE = /!\[[^\]]*\]\(data:image\/[a-z]+;base64,[A-Za-z0-9+/=]*\)/g;
const two = (n: number) => String(n).padStart(2, '0');

export async function importAppleNotes(
  store: WorkspaceStore,
  invoke: Invoke,
  images: Pick<NoteImages, 'storeInlineImages'>,
  folderIds: string[],
  lang: 'zh' | 'en',
  now = new Date(),
): Promise<AppleNotesImportResult> {
  const texts = APPLE_TEXTS[lang];
  const reply = (await invoke('apple_notes_read', {
    folderIds,
    labels: { table: texts.table, drawing: texts.drawing, attachment: texts.attachment },
  })) as { notes: AppleNote[]; locked: number; failed: number };
  const notes: ImportedNote[] = [];
  for (const note of reply.notes) {
    let body: string;
    try {
      body = await images.storeInlineImages(note.markdown);
    } catch {
      body = note.markdown.replace(INLINE_IMAGE, `[${texts.attachment}]`);
    }
    notes.push({
      title: note.title.trim() || texts.untitled,
      body,
      ...(typeof note.createdAt === 'string' && note.createdAt !== '' ? { createdAt: note.createdAt } : {}),
      source: { kind: 'apple-notes', id: note.sourceId, folder: note.folder, modifiedAt: note.modifiedAt },
      ...(note.folder !== undefined ? { folder: note.folder } : {}),
    });
  }
  const name = `Apple Notes ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`;
  const id = addNoteWorkspace(store, { name, origin: { kind: 'apple-notes' }, notes });
  return { id, created: notes.length, locked: reply.locked ?? 0, failed: reply.failed ?? 0 };
}
