import { internals } from './internals';

type Receiver = (index: number, message: unknown) => void;

const receivers = new Map<number, Receiver>();

function dispatchChannel(channelId: number, index: number, message: unknown): void {
  receivers.get(Number(channelId))?.(Number(index), message);
}

/** Makes the shell's onChannel calls reach the open channels. */
export function installChannelDispatcher(): void {
  const bridge = internals();
  if (bridge && bridge.onChannel !== dispatchChannel) bridge.onChannel = dispatchChannel;
}

export function registerChannel(id: number, receiver: Receiver): void {
  receivers.set(id, receiver);
}

export function unregisterChannel(id: number): void {
  receivers.delete(id);
}
