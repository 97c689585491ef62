// The only way front-end code reaches the core: commands, events and channels.
export { Channel } from './channel';
export {
  IpcProtocolError,
  UNSUPPORTED_CAPABILITY_CODE,
  UnsupportedCapabilityError,
  commandNotFoundText,
  isCommandNotFound,
  isUnsupportedCapability,
} from './errors';
export { emitTo, listen, type EventHandler, type ListenOptions, type UnlistenFn, type ZarpEvent } from './events';
export { currentLabel, isDesktopShell, type ZarpInternals } from './internals';
export { invoke, requireDesktopShell, type InvokeArgs, type InvokeOptions, type RawBody } from './invoke';
