// Finding a connection's change set for a tool: it must be this connection's
// and made under the grant's present revision and the state's epoch.
import type { ToolContext } from './context';
import { fail } from './errors';
import type { ChangeSet } from './records';

export function changeSetOf(context: ToolContext, id: string): ChangeSet {
  const set = context.state.ledger.changeSets.find((s) => s.id === id && s.connectionId === context.grant.id);
  if (!set) return fail('NOT_FOUND');
  if (set.grantRevision !== context.grant.revision || set.epoch !== context.epoch) fail('GRANT_CHANGED');
  return set;
}
