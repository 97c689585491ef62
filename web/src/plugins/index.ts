// The front end's plugin host: what other modules import.
export * from './types';
export * from './host';
export * from './restore';
export * from './api';
export { BUILT_IN_PLUGINS, builtInPlugin } from './registry';
export { externalEventsOf, eventTargetIds, pluginEventKey, type ExternalEvent } from './calendarTargets';
export {
  permissionLabel,
  pluginDescription,
  pluginFailureCode,
  pluginFailureText,
  pluginManual,
  pluginName,
} from './texts';
export * from './localService';
export * from './nativeServices';
