// Account changes from the settings: sign-in, first activation, switching and
// signing out. Each change runs through the workspace's transition, so the
// store takes the new owner and the page's workspace epoch rises; only one
// runs at a time and none beside running work.
import { documentOf } from '../workspace/document';
import { isStoreBusy } from '../workspace/busy';
import type { CloudProjector } from '../workspace/projection';
import type { CloudWorkspaceState } from '../workspace/repository';
import type { WorkspaceState } from '../workspace/state';
import type { CloudAccount, CloudBackend, CloudConfig } from './backend';
import { WORKSPACE_BUSY } from './engine';

export const ACTIVE_ACCOUNT_LOGOUT = 'CLOUD_ACTIVE_ACCOUNT_LOGOUT';
export const LOCAL_OWNER = 'local';

export interface AccountServicePorts {
  backend: Pick<CloudBackend, 'accounts' | 'signIn' | 'signInWeb' | 'activate' | 'switchAccount' | 'logout'>;
  config: CloudConfig;
  state: () => WorkspaceState;
  transition: (step: (snapshot: CloudWorkspaceState) => Promise<CloudWorkspaceState>) => Promise<CloudWorkspaceState>;
  projector: CloudProjector;
  /** Told when an account change ends, so the sync engine starts afresh. */
  settled?: () => void;
}

export function createAccountService(ports: AccountServicePorts) {
  let changing = false;

  async function change<T>(work: () => Promise<T>): Promise<T> {
    if (changing || isStoreBusy(ports.state())) throw new Error(WORKSPACE_BUSY);
    changing = true;
    try {
      return await work();
    } finally {
      changing = false;
      ports.settled?.();
    }
  }

  const activeOwner = () => ports.state().owner ?? LOCAL_OWNER;

  return {
    activeOwner,
    accounts: () => ports.backend.accounts(),
    signIn: (email: string, password: string) => change(() => ports.backend.signIn(ports.config, email, password)),
    signInWeb: (locale?: string, theme?: string) => change(() => ports.backend.signInWeb(ports.config, locale, theme)),
    /** Whether the account already has a workspace on this device. */
    async isActivated(account: CloudAccount): Promise<boolean> {
      return (await ports.backend.accounts()).some((item) => item.owner === account.owner);
    },
    /**
     * First use on this device; importing takes the local workspace along (the
     * store's, which the transition has just saved) and only from the local workspace.
     */
    activate: (owner: string, importLocal: boolean) =>
      change(() =>
        ports.transition(async (snapshot) =>
          ports.backend.activate({
            owner,
            expectedOwner: snapshot.owner,
            generation: snapshot.generation,
            importLocal,
            ...(importLocal ? { projection: ports.projector.project(documentOf(ports.state()), null) } : {}),
          }),
        ),
      ),
    switchTo: (owner: string) =>
      change(() =>
        ports.transition(async (snapshot) =>
          ports.backend.switchAccount({ expectedOwner: snapshot.owner, generation: snapshot.generation, owner }),
        ),
      ),
    /** Signing out of the active account would leave the page without its workspace: switch first. */
    logout: (owner: string) =>
      change(async () => {
        if (owner === activeOwner()) throw new Error(ACTIVE_ACCOUNT_LOGOUT);
        await ports.backend.logout(owner);
      }),
  };
}

export type AccountService = ReturnType<typeof createAccountService>;
