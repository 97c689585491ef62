// The editors' colour choice: a block takes a category (with its colour) or a
// colour of its own; a Google event takes its calendar's colour or a category's.
import { categoryChoice } from './editorForm';
import { CATEGORY_COLORS } from './items';
import { calendarText, fieldLabel, type CalendarTextKey } from './texts';
import './editorColor.css';

export const CATEGORIES = ['focus', 'meeting', 'life', 'admin'] as const;

// Colours blocks were given before the categories had their own; they still mean the category.
const OLDER_CATEGORY_COLORS: Record<string, string> = {
  '#5484ed': 'focus',
  '#dbadff': 'meeting',
  '#51b749': 'life',
  '#ffb878': 'admin',
};

const sameColor = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The category a colour stands for, if any (a Google event written with a category shows Google's nearest). */
export function categoryOfColor(color: string): string | null {
  const wanted = color.trim().toLowerCase();
  const current = CATEGORIES.find((category) => sameColor(CATEGORY_COLORS[category], wanted));
  return current ?? OLDER_CATEGORY_COLORS[wanted] ?? null;
}

function Swatch({
  color,
  label,
  pressed,
  testId,
  onClick,
}: {
  color: string;
  label: string;
  pressed: boolean;
  testId: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="calendar-swatch"
      data-testid={testId}
      aria-pressed={pressed}
      title={label}
      onClick={onClick}
    >
      <span className="calendar-swatch-dot" style={{ background: color }} aria-hidden />
      {label}
    </button>
  );
}

const categoryLabel = (category: string) => calendarText(`category_${category}` as CalendarTextKey);

/** The four categories' swatches, `chosen` pressed. */
function CategorySwatches({ chosen, onChoose }: { chosen: string | null; onChoose: (category: string) => void }) {
  return CATEGORIES.map((each) => (
    <Swatch
      key={each}
      color={CATEGORY_COLORS[each]}
      label={categoryLabel(each)}
      pressed={chosen === each}
      testId={`calendar-editor-category-${each}`}
      onClick={() => onChoose(each)}
    />
  ));
}

/** A block: the four categories, or a colour of its own. */
export function BlockColorField({
  category,
  color,
  onChange,
}: {
  category: string;
  color: string;
  onChange: (fields: { category?: string; color: string }) => void;
}) {
  const shown = color || CATEGORY_COLORS[category] || CATEGORY_COLORS.focus;
  const chosenCategory = color ? categoryOfColor(color) : category;
  return (
    <div className="calendar-editor-colors" role="group" aria-label={calendarText('color_label')}>
      <span className="calendar-editor-colors-label">{fieldLabel('color_label')}</span>
      <CategorySwatches chosen={chosenCategory} onChoose={(each) => onChange(categoryChoice(each))} />
      <label
        className="calendar-swatch"
        title={calendarText('color_custom')}
        data-pressed={color !== '' && chosenCategory === null}
      >
        {/* The desktop's colour field draws no colour of its own: the chosen one shows beside it. */}
        {color !== '' && chosenCategory === null && (
          <span className="calendar-swatch-dot" style={{ background: color }} aria-hidden />
        )}
        <input
          type="color"
          data-testid="calendar-editor-custom-color"
          aria-label={calendarText('color_custom')}
          value={/^#[0-9a-f]{6}$/i.test(shown) ? shown.toLowerCase() : CATEGORY_COLORS.focus}
          onChange={(e) => onChange({ color: e.target.value })}
        />
        {calendarText('color_custom')}
      </label>
    </div>
  );
}

/**
 * An event's colour: its calendar's own or a category's. `label` names the
 * group ("Color category" where it only recolours locally).
 */
export function EventColorField({
  color,
  useTag,
  calendarColor,
  label = 'color_label',
  onChange,
}: {
  color: string;
  useTag: boolean;
  calendarColor: string;
  label?: 'color_label' | 'color_category';
  onChange: (fields: { color: string; useTag: boolean }) => void;
}) {
  const tag = useTag || sameColor(color, calendarColor);
  const chosenCategory = tag ? null : categoryOfColor(color);
  return (
    <div className="calendar-editor-colors" role="group" aria-label={calendarText(label)}>
      <span className="calendar-editor-colors-label">{fieldLabel(label)}</span>
      <Swatch
        color={calendarColor}
        label={calendarText('color_calendar')}
        pressed={tag}
        testId="calendar-editor-color-tag"
        onClick={() => onChange({ color: calendarColor, useTag: true })}
      />
      <CategorySwatches
        chosen={chosenCategory}
        onChoose={(each) => onChange({ color: CATEGORY_COLORS[each], useTag: false })}
      />
    </div>
  );
}
