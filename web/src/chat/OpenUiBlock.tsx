// Draws one checked "openui-lang" tree. Nothing here takes HTML: every text
// goes through React as text, and the only actions are the two the syntax has.
import type { OpenUiAction, OpenUiNode } from './openui';

export interface BlockActions {
  /** Sends a text as the person's next message. */
  send: (text: string) => void;
  /** Shows a day in the calendar. */
  openDate: (date: string) => void;
}

function run(action: OpenUiAction, actions: BlockActions) {
  if (action.type === 'continue_conversation') actions.send(action.text);
  else actions.openDate(action.date);
}

const percentOf = (value: number, total: number) => (total > 0 ? Math.round((value / total) * 1000) / 10 : 0);

export function OpenUiBlock({ node, actions }: { node: OpenUiNode; actions: BlockActions }) {
  switch (node.component) {
    case 'Stack':
      return (
        <div className="oui-stack">
          {node.children.map((child, i) => (
            <OpenUiBlock key={i} node={child} actions={actions} />
          ))}
        </div>
      );
    case 'Text':
      return <p className={node.tone === 'muted' ? 'oui-text muted' : 'oui-text'}>{node.content}</p>;
    case 'Agenda':
      return (
        <section className="oui-agenda">
          <h4>{node.title}</h4>
          <ul>
            {node.items.map((item, i) => (
              <li key={i}>
                <span className="oui-time">{item.time}</span>
                <span className="oui-title">
                  {item.date ? (
                    <button type="button" className="link" onClick={() => actions.openDate(item.date as string)}>
                      {item.title}
                    </button>
                  ) : (
                    item.title
                  )}
                  {item.note && <span className="oui-note">{item.note}</span>}
                </span>
              </li>
            ))}
          </ul>
        </section>
      );
    case 'SlotPicker':
      return (
        <section className="oui-slots">
          <h4>{node.question}</h4>
          <div className="oui-slot-list">
            {node.children.map((slot, i) => (
              <OpenUiBlock key={i} node={slot} actions={actions} />
            ))}
          </div>
        </section>
      );
    case 'Slot':
      return (
        <button
          type="button"
          className="oui-slot"
          onClick={() => actions.send(`${node.label}（${node.date} ${node.start}–${node.end}）`)}
        >
          <strong>{node.label}</strong>
          <span>
            {node.date} {node.start}–{node.end}
          </span>
        </button>
      );
    case 'Compare':
      return (
        <table className="oui-compare">
          <thead>
            <tr>
              {node.columns.map((column, i) => (
                <th key={i}>{column}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {node.rows.map((row, i) => (
              <tr key={i}>
                {row.map((cell, j) => (
                  <td key={j}>{cell}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case 'Stats':
      return (
        <div className="oui-stats">
          {node.items.map((item, i) => (
            <div key={i} className="oui-stat">
              <span className="oui-stat-value">{item.value}</span>
              <span className="oui-stat-label">{item.label}</span>
              {item.hint && <span className="oui-note">{item.hint}</span>}
            </div>
          ))}
        </div>
      );
    case 'Series': {
      const top = Math.max(...node.values, 0);
      return (
        <section className="oui-series">
          <h4>{node.title}</h4>
          {node.labels.map((label, i) => (
            <div key={i} className="oui-bar-row">
              <span className="oui-bar-label">{label}</span>
              <span className="oui-bar">
                <span style={{ width: `${percentOf(node.values[i], top)}%` }} />
              </span>
              <span className="oui-bar-value">
                {node.values[i]}
                {node.unit ? ` ${node.unit}` : ''}
              </span>
            </div>
          ))}
        </section>
      );
    }
    case 'ShareChart': {
      const total = node.children.reduce((sum, share) => sum + share.value, 0);
      return (
        <section className="oui-series">
          <h4>{node.title}</h4>
          {node.children.map((share, i) => (
            <div key={i} className="oui-bar-row">
              <span className="oui-bar-label">{share.label}</span>
              <span className="oui-bar share">
                <span style={{ width: `${percentOf(share.value, total)}%` }} />
              </span>
              <span className="oui-bar-value">{percentOf(share.value, total)}%</span>
            </div>
          ))}
        </section>
      );
    }
    case 'Share':
      return null;
    case 'Actions':
      return (
        <div className="oui-actions">
          {node.buttons.map((button, i) => (
            <button key={i} type="button" onClick={() => run(button.action, actions)}>
              {button.label}
            </button>
          ))}
        </div>
      );
  }
}
