// The front end's first import (start.tsx), so that it runs before every other
// module of its chunk: the moment the bundle starts evaluating.
import { markStart, START_MARKS } from './startMarks';

markStart(START_MARKS.bundle);
