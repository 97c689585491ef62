import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { MenuEntry } from './taskMenus';

const MARGIN = 8;

/** Mac key marks as this platform writes them. */
export function keyLabel(keys: string, mac: boolean): string {
  if (mac) return keys;
  return keys.replace('⌘', 'Ctrl+').replace('↵', 'Enter').replace('⌫', 'Backspace');
}

function onMac(): boolean {
  return typeof navigator !== 'undefined' && /Mac/.test(navigator.platform);
}

/**
 * A menu at the pointer: entries, ticks, submenus and one panel entry. Arrow keys move, Right or
 * Enter opens a submenu, Escape or a press outside closes it.
 */
export function ContextMenu({
  entries,
  x,
  y,
  label,
  onPick,
  onClose,
  renderPanel,
}: {
  entries: MenuEntry[];
  x: number;
  y: number;
  label: string;
  onPick: (entry: MenuEntry) => void;
  onClose: () => void;
  renderPanel?: (entry: MenuEntry, close: () => void) => ReactNode;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  const [open, setOpen] = useState<number | null>(null);
  const mac = onMac();

  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (!box) return;
    setPosition({
      left: Math.max(MARGIN, Math.min(x, window.innerWidth - box.width - MARGIN)),
      top: Math.max(MARGIN, Math.min(y, window.innerHeight - box.height - MARGIN)),
    });
  }, [x, y]);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
    const outside = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const blur = () => onClose();
    window.addEventListener('pointerdown', outside, true);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('blur', blur);
    };
  }, [onClose]);

  const items = () => [...(menu.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? [])];
  const onKey = (event: KeyboardEvent) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (open !== null) setOpen(null);
      else onClose();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      list[(at + step + list.length) % list.length]?.focus();
    }
  };

  const pick = (entry: MenuEntry, index: number) => {
    if (entry.submenu || entry.panel) {
      setOpen(open === index ? null : index);
      return;
    }
    onPick(entry);
    onClose();
  };

  const item = (entry: MenuEntry, index: number, nested: boolean) => (
    <button
      key={`${entry.action}:${entry.value ?? index}`}
      type="button"
      role={entry.checked === undefined ? 'menuitem' : 'menuitemcheckbox'}
      aria-checked={entry.checked}
      aria-haspopup={entry.submenu || entry.panel ? 'menu' : undefined}
      aria-expanded={entry.submenu || entry.panel ? open === index : undefined}
      className="context-menu-item"
      data-menu-action={entry.action}
      data-danger={entry.danger || undefined}
      onClick={() => (nested ? (onPick(entry), onClose()) : pick(entry, index))}
      onKeyDown={(event) => {
        if (!nested && event.key === 'ArrowRight' && (entry.submenu || entry.panel)) {
          event.preventDefault();
          setOpen(index);
        }
      }}
    >
      <span className="context-menu-tick">{entry.checked ? '✓' : ''}</span>
      <span className="context-menu-label">{entry.label}</span>
      {entry.keys && <kbd>{keyLabel(entry.keys, mac)}</kbd>}
      {(entry.submenu || entry.panel) && <span className="context-menu-arrow">›</span>}
    </button>
  );

  return (
    <div
      ref={menu}
      className="context-menu"
      role="menu"
      aria-label={label}
      style={{ left: position.left, top: position.top }}
      onKeyDown={onKey}
      onContextMenu={(event) => event.preventDefault()}
    >
      {entries.map((entry, index) => (
        <div key={`${entry.action}:${entry.value ?? index}`} className="context-menu-row">
          {item(entry, index, false)}
          {open === index && entry.submenu && (
            <div className="context-menu context-submenu" role="menu" aria-label={entry.label}>
              {entry.submenu.map((child, childIndex) => item(child, childIndex, true))}
            </div>
          )}
          {open === index && entry.panel && renderPanel && (
            <div className="context-menu context-submenu context-panel">{renderPanel(entry, onClose)}</div>
          )}
        </div>
      ))}
    </div>
  );
}
