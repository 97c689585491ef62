// A reply as the panel draws it: Markdown (raw HTML is never rendered) with
// the answer blocks between.
import Markdown from 'react-markdown';
import type { Locale } from '../shell/i18n';
import { answerSegments } from './answerBlocks';
import { OpenUiBlock, type BlockActions } from './OpenUiBlock';
import { chatText } from './texts';

/** Links open nowhere inside the page: the text stays, the address shows as its title. */
const components = {
  a: ({ children, href }: { children?: React.ReactNode; href?: string }) => <span title={href}>{children}</span>,
  img: ({ alt }: { alt?: string }) => <span>{alt}</span>,
};

export function AnswerView({
  text,
  streaming,
  actions,
  locale,
}: {
  text: string;
  streaming: boolean;
  actions: BlockActions;
  locale: Locale;
}) {
  return (
    <div className="chat-answer">
      {answerSegments(text, streaming).map((segment, i) => {
        switch (segment.kind) {
          case 'markdown':
            return (
              <Markdown key={i} skipHtml components={components}>
                {segment.text}
              </Markdown>
            );
          case 'block':
            return <OpenUiBlock key={i} node={segment.root} actions={actions} />;
          case 'pending':
            return (
              <div key={i} className="oui-pending">
                {chatText('block_pending', locale)}
              </div>
            );
          case 'invalid':
            return (
              <div key={i} className="oui-invalid">
                <p>{chatText('block_invalid', locale)}</p>
                <pre>{segment.code}</pre>
              </div>
            );
        }
      })}
    </div>
  );
}
