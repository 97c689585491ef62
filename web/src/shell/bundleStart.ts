// The entry's first import, so that it runs before every other module of the
// entry chunk: the moment the bundle starts evaluating.
import { markStart, START_MARKS } from './startMarks';

markStart(START_MARKS.bundle);
